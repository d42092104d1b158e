#pragma once
// The user's regional settings, as far as the program uses them: the decimal
// symbol. Read from the locale environment (LC_ALL, then LC_NUMERIC, then
// LANG; the first one set and not empty) without touching the C library's
// global locale, so nothing else in the process changes its formatting.

/// The regional decimal symbol as one Windows-1252 character, as last read;
/// "." when it cannot be read, cannot be written in Windows-1252, or is longer
/// than one character. Read at the first call; cheap; safe from any thread.
char DecimalSymbol();

/// Reads the regional settings again. The application calls it when it is
/// told that the system's settings changed.
void RefreshRegionalSettings();

/// The decimal symbol of the named locale, by the rules of DecimalSymbol().
char DecimalSymbolOfLocale(const char* localeName);
