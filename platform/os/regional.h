#pragma once
// The user's regional settings, as far as the program uses them: the decimal
// symbol and how the digits of a count are grouped. Read from the locale environment (LC_ALL, then LC_NUMERIC, then
// LANG; the first one set and not empty) without touching the C library's
// global locale, so nothing else in the process changes its formatting.

#include <string>

/// The regional decimal symbol as one Windows-1252 character, as last read;
/// "." when it cannot be read, cannot be written in Windows-1252, or is longer
/// than one character. Read at the first call; cheap; safe from any thread.
char DecimalSymbol();

/// How the locale sets apart the digits of a whole number: the separator as
/// one Windows-1252 character ('\0': none; one that Windows-1252 cannot hold
/// becomes a no-break space), and the group sizes as the C library gives
/// them (first the rightmost group; a 0 repeats the one before, CHAR_MAX
/// ends the grouping, the last one repeats).
struct TDigitGrouping {
  char Separator = '\0';
  std::string Sizes;
};

/// The regional digit grouping, as last read; none for the C locale or
/// when it cannot be read. Read at the first call; safe from any thread.
TDigitGrouping DigitGrouping();

/// The digit grouping of the named locale, by the rules of DigitGrouping().
TDigitGrouping DigitGroupingOfLocale(const char* localeName);

/// Reads the regional settings again. The application calls it when it is
/// told that the system's settings changed.
void RefreshRegionalSettings();

/// The decimal symbol of the named locale, by the rules of DecimalSymbol().
char DecimalSymbolOfLocale(const char* localeName);
