/*
 * Keeps the ownership tree of components and the string list with its change hook. A component
 * enters its owner's list when constructed and leaves it when destroyed, so deleting an owned
 * component directly is allowed. Edits to a string list store the new items first and then call
 * the hook, which therefore sees the finished list.
 */
#include "platform/framework/classes.h"

#include <algorithm>
#include <stdexcept>

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
  if (FOwner != nullptr) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

TComponent* TComponent::Components(int index) const { return FComponents.at(static_cast<std::size_t>(index)); }

TComponent* TComponent::FindComponent(std::string_view name) const {
  const auto found =
      std::find_if(FComponents.begin(), FComponents.end(), [name](const TComponent* c) { return c->Name() == name; });
  return found == FComponents.end() ? nullptr : *found;
}

void TComponent::DestroyComponents() {
  // The entry is popped and its owner link cleared before the delete, so the child's destructor
  // does not search this list again. Testing the list afresh each time allows for a destructor
  // that deletes siblings.
  while (!FComponents.empty()) {
    TComponent* last = FComponents.back();
    FComponents.pop_back();
    last->FOwner = nullptr;
    delete last;
  }
}

void TComponent::RemoveComponent(TComponent* component) {
  auto found = std::find(FComponents.begin(), FComponents.end(), component);
  if (found != FComponents.end()) FComponents.erase(found);
}

const std::string& TStrings::Strings(int index) const {
  CheckIndex(index, Count());
  return FItems[static_cast<std::size_t>(index)];
}

int TStrings::Add(std::string text) {
  FItems.push_back(std::move(text));
  Changed();
  return Count() - 1;
}

void TStrings::Clear() {
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}

int TStrings::IndexOf(const std::string& text) const {
  auto found = std::find(FItems.begin(), FItems.end(), text);
  return found == FItems.end() ? -1 : static_cast<int>(found - FItems.begin());
}

std::string TStrings::Text() const {
  std::string text;
  for (const std::string& item : FItems) {
    text += item;
    text += "\r\n";
  }
  return text;
}

void TStrings::SetText(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // "a\r\nb\n" gives "a" and "b": after the last break, start equals the size and the loop ends.
  // "a\n\nb" keeps its empty middle line.
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(text, start, end - start);
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  Assign(lines);
}

void TStrings::Assign(const std::vector<std::string>& items) {
  FItems = items;
  Changed();
}

void TStrings::Changed() const {
  if (FChanged) FChanged();
}

void TStrings::CheckIndex(int index, int limit) const {
  if (index < 0 || index >= limit) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}
