#pragma once
// The framework's base classes: objects, owned components, event types and
// the string list that item lists and memo lines are made of.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

/// An event with the object that raised it.
using TNotifyEvent = std::function<void(TObject* Sender)>;

/// A component owns the components created with it as owner and destroys
/// them, last created first, when it is destroyed.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  const std::string& Name() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const;
  /// The owned component of that name; nullptr when there is none.
  TComponent* FindComponent(std::string_view name) const;

 protected:
  /// Destroys the owned components now, last created first.
  void DestroyComponents();

 private:
  void RemoveComponent(TComponent* component);

  TComponent* FOwner;
  std::string FName;
  std::vector<TComponent*> FComponents;
};

/// A list of 8-bit strings. The owning control watches every change through
/// the change hook, so that its items or lines are always drawn as they are.
class TStrings {
 public:
  TStrings() = default;
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  /// Raises std::out_of_range for an index outside 0..Count()-1.
  const std::string& Strings(int index) const;
  const std::string& operator[](int index) const { return Strings(index); }
  /// Appends text and returns its index.
  int Add(std::string text);
  void Clear();
  /// -1 when no item equals text.
  int IndexOf(const std::string& text) const;
  /// Every line followed by CR LF.
  std::string Text() const;
  /// Splits at CR LF, LF or CR; a final line break adds no empty line.
  void SetText(const std::string& text);
  void Assign(const std::vector<std::string>& items);
  const std::vector<std::string>& Items() const { return FItems; }

  /// For the owning control only.
  void SetChangeHook(std::function<void()> hook) { FChanged = std::move(hook); }

 private:
  void Changed() const;
  void CheckIndex(int index, int limit) const;

  std::vector<std::string> FItems;
  std::function<void()> FChanged;
};
