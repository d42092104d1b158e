/*
 * Gives the main form its menu and reports which device library is in use through the title, the
 * status log and message boxes. A changed library passes through one handler: the dialog applies
 * it, then the title, the log and the device list follow. An empty library caption stands for the
 * simulator throughout. Captions and problem texts are converted from UTF-8 to Windows-1252 before
 * they are shown.
 */
#include "ui/main_menu.h"

#include <chrono>
#include <memory>
#include <utility>

#include "platform/framework/application.h"
#include "platform/framework/messagebox.h"
#include "platform/framework/messages.h"
#include "platform/os/text.h"
#include "ui/device_settings.h"
#include "ui/help_text.h"
#include "ui/library_choice.h"
#include "ui/main_form.h"
#include "ui/sigrok_settings.h"

namespace {

constexpr const char* kTitle = "Tarnwick";

void DeviceSettingsClick(TMainForm& form) {
  if (form.Acquisition->Acquiring()) {
    MessageBoxA(MainWindowHandle(), "Stop the acquisition before changing the device settings.", kTitle,
                MB_OK | MB_ICONINFORMATION);
    return;
  }
  const TDeviceSettingsRequest request{CurrentDeviceSettings(), SigrokEnvironment(), &ApplyDeviceSettings};
  // A false result leaves title, log and device list as they were.
  if (!Application->Backend().EditDeviceSettings(form, request)) return;
  ShowDeviceLibraryInTitle(form);
  const std::string caption = DeviceLibraryCaption();
  form.LogMemo->Lines().Add("Device library: " + (caption.empty() ? "simulator" : Utf8ToCp1252(caption)) + ".");
  // The new library's devices, as Redetect lists them.
  form.DeviceDetectButton->Click();
}

}  // namespace

std::string AboutText(const std::string& libraries) {
  std::string text = std::string(kTitle) + " " + TARNWICK_VERSION +
                     "\n\nA data logger for two-channel A/D devices: the simulated device, USB devices "
                     "through the sigrok library, or a device library of your own.\n\n"
                     "Copyright \xA9 2026 Orvanne and the Tarnwick contributors.\nLicence: GPL-3.0-or-later (the GNU "
                     "General Public License, "
                     "version 3 or later). There is NO WARRANTY, to the extent permitted by law.\n\n"
                     "Libraries: ";
  // The separator comes only with a non-empty list: "X" gives "Libraries: X, the C++ standard
  // library", an empty one starts directly at "the C++".
  text += libraries.empty() ? "" : Utf8ToCp1252(libraries) + ", ";
  text += "the C++ standard library; with the sigrok library, libsigrok and GLib.";
  return text;
}

void AddMainMenu(TMainForm& form, std::string libraries) {
  // The handlers copy this pointer and run after this call has returned, so the form must outlive
  // its menu.
  TMainForm* f = &form;
  TMainMenu menu;
  menu.push_back({"File", {{"QuitItem", "Quit", "Ctrl+Q", [f](TObject*) { f->Close(); }}}});
  menu.push_back(
      {"Device", {{"DeviceSettingsItem", "Device Library\x85", "Ctrl+L", [f](TObject*) { DeviceSettingsClick(*f); }}}});
  menu.push_back({"Help",
                  {{"HelpItem", "Help", "F1",
                    [](TObject*) { Application->Backend().ShowDocument("Tarnwick Help", HelpMarkdown()); }},
                   {"AboutItem", "About Tarnwick", "", [libraries = std::move(libraries)](TObject*) {
                      MessageBoxA(MainWindowHandle(), AboutText(libraries), "About Tarnwick",
                                  MB_OK | MB_ICONINFORMATION);
                    }}}});
  form.SetMenu(std::move(menu));
}

void ShowDeviceLibraryInTitle(TMainForm& form) {
  const std::string caption = DeviceLibraryCaption();
  // \x96 is the en dash in Windows-1252.
  form.SetCaption(caption.empty() ? kTitle : std::string(kTitle) + " \x96 " + Utf8ToCp1252(caption));
}

void ReportStoredLibraryFailure(TMainForm& form, const std::string& problem) {
  const std::string text =
      "The stored device library cannot be used: " + Utf8ToCp1252(problem) +
      ". The simulated device is used instead; choose another library with Device Library (Ctrl+L).";
  form.LogMemo->Lines().Add(text);
  // Once the loop runs and the window shows.
  auto timer = std::make_shared<TTimerId>();
  *timer = Application->SetTimer(std::chrono::milliseconds(0), [timer, text] {
    // The id exists only once SetTimer has returned, so the callback reads it through the shared
    // cell. Killing the timer comes before the box, whose own loop would otherwise let the
    // zero-delay timer fire again and open further boxes.
    Application->KillTimer(*timer);
    MessageBoxA(MainWindowHandle(), text, "Device library", MB_OK | MB_ICONEXCLAMATION);
  });
}
