/*
 * Searches the bar's menus in order for an exact name; the first duplicate wins.
 */
#include "platform/framework/menus.h"

const TMenuItem* FindMenuItem(const TMainMenu& menu, const std::string& name) {
  for (const TMenu& submenu : menu) {
    for (const TMenuItem& item : submenu.Items) {
      if (item.Name == name) return &item;
    }
  }
  return nullptr;
}
