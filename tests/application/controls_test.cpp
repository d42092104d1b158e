/*
 * Builds small forms in memory and checks how their controls answer two kinds of change: calls
 * from code, and Operator functions that act as the user's keyboard and mouse. The fixture
 * supplies a fresh form, Make puts controls on it, and handlers or a recorder log what is raised
 * before state, focus and position are read back. Where the starting state would itself raise an
 * event, the handler is attached afterwards, so the counts start at zero.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/framework/application.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/extctrls.h"
#include "platform/framework/forms.h"
#include "platform/framework/messagebox.h"
#include "platform/framework/operator_input.h"
#include "platform/framework/stdctrls.h"

namespace {

// Owner and parent are separate: the form owns the control even when it sits in a group box, so
// tests need not delete it. For an edit box the caption is its text.
template <class T>
T* Make(TForm& form, TWinControl* parent, const std::string& caption = "") {
  auto* control = new T(&form);
  control->SetParent(parent);
  control->SetCaption(caption);
  return control;
}

class Controls : public testing::Test {
 protected:
  // The layout tests calculate with this 200 by 300 client area, so their expected numbers depend
  // on it.
  void SetUp() override { FForm.SetClientSize(200, 300); }

  TForm FForm{nullptr};
};

// One move of a radio group's selection. Before is set while no handler is attached, so Clicks
// counts just the move to Set.
struct TItemIndexCase {
  int Before;
  int Set;
  int After;
  int Clicks;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type.
void PrintTo(const TItemIndexCase& c, std::ostream* os) { *os << c.Before << " set to " << c.Set; }

class RadioGroupItemIndex : public testing::TestWithParam<TItemIndexCase> {};

TEST_P(RadioGroupItemIndex, clicks_on_each_change_to_an_item_and_never_for_none_or_no_change) {
  TForm form(nullptr);
  auto* group = Make<TRadioGroup>(form, &form);
  for (const char* item : {"a", "b", "c", "d", "e", "f", "g", "h"}) group->Items().Add(item);
  group->SetItemIndex(GetParam().Before);
  int clicks = 0;
  group->OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, group);
    ++clicks;
  };
  group->SetItemIndex(GetParam().Set);
  EXPECT_EQ(group->ItemIndex(), GetParam().After);
  EXPECT_EQ(clicks, GetParam().Clicks);
}

// The index is clamped before it is compared with the old one. With eight items, setting 9 from 1
// gives 7 and one click, but from 7 it gives 7 again and no click. Setting -5 ends as -1, no
// selection, which raises nothing.
INSTANTIATE_TEST_SUITE_P(Changes, RadioGroupItemIndex,
                         testing::Values(TItemIndexCase{1, 3, 3, 1}, TItemIndexCase{1, 1, 1, 0},
                                         TItemIndexCase{1, -1, -1, 0}, TItemIndexCase{-1, 0, 0, 1},
                                         TItemIndexCase{1, 9, 7, 1}, TItemIndexCase{7, 9, 7, 0},
                                         TItemIndexCase{1, -5, -1, 0}, TItemIndexCase{-1, -1, -1, 0}));

TEST_F(Controls, a_form_finds_the_components_it_owns_by_name_and_none_of_their_own) {
  TPanel* panel = Make<TPanel>(FForm, &FForm);
  panel->SetName("Panel1");
  auto* owned = new TButton(panel);  // owned by the panel, not the form
  owned->SetName("Inner");
  // The button sits in the panel but is owned by the form, and the lookup goes by owner, not by
  // parent.
  TButton* button = Make<TButton>(FForm, panel, "St&art");
  button->SetName("StartButton");
  EXPECT_EQ(FForm.FindComponent("Panel1"), panel);
  EXPECT_EQ(FForm.FindComponent("StartButton"), button);
  EXPECT_EQ(FForm.FindComponent("Inner"), nullptr);
  EXPECT_EQ(panel->FindComponent("Inner"), owned);
  EXPECT_EQ(FForm.FindComponent("startbutton"), nullptr);  // names are matched exactly
  // Deletion takes the button off its owner's list, so the lookup gives null, not a dangling
  // pointer.
  delete button;
  EXPECT_EQ(FForm.FindComponent("StartButton"), nullptr);
}

TEST_F(Controls, the_operator_picking_the_selected_range_item_raises_no_click) {
  auto* group = Make<TRadioGroup>(FForm, &FForm);
  group->Items().Assign({"a", "b", "c"});
  // Selecting from code raises OnClick in a radio group, so this comes before the handler is
  // attached.
  group->SetItemIndex(1);
  int clicks = 0;
  group->OnClick = [&](TObject*) { ++clicks; };
  // True means that the input reached the control, not that it changed anything: item 1 was
  // already selected.
  EXPECT_TRUE(OperatorPickItem(*group, 1));
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(OperatorPickItem(*group, 2));
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(group->Focused());
  group->SetEnabled(false);
  EXPECT_FALSE(OperatorPickItem(*group, 0));
  EXPECT_EQ(group->ItemIndex(), 2);
}

TEST_F(Controls, a_drop_down_list_selected_from_code_raises_no_change_but_the_operators_pick_does) {
  auto* combo = Make<TComboBox>(FForm, &FForm);
  int changes = 0;
  combo->OnChange = [&](TObject*) { ++changes; };
  combo->Items().Add("[0] A(8180)");
  combo->Items().Add("[2] B(8180)");
  EXPECT_EQ(combo->ItemIndex(), -1);
  // Unlike a radio group, a combo box stays quiet when code selects an item.
  combo->SetItemIndex(1);
  EXPECT_EQ(combo->Text(), "[2] B(8180)");
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(OperatorPickItem(*combo, 0));
  EXPECT_EQ(combo->ItemIndex(), 0);
  EXPECT_EQ(changes, 1);
  // Clearing drops the index and the text together, but as a change from code it raises no
  // OnChange.
  combo->Items().Clear();
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_EQ(combo->Text(), "");
  EXPECT_EQ(changes, 1);
}

TEST_F(Controls, every_change_of_a_text_box_raises_its_change_event) {
  auto* edit = Make<TEdit>(FForm, &FForm, "Log.csv");
  std::vector<std::string> seen;
  edit->OnChange = [&](TObject*) { seen.push_back(edit->Text()); };
  // Equal text is no change, so this call adds nothing to the list.
  edit->SetText("Log.csv");
  EXPECT_TRUE(OperatorEditText(*edit, "Log.csvx"));
  EXPECT_TRUE(OperatorEditText(*edit, ""));
  edit->SetText("from code");
  EXPECT_EQ(seen, (std::vector<std::string>{"Log.csvx", "", "from code"}));
}

TEST_F(Controls, checking_a_radio_button_unchecks_its_siblings_only) {
  auto* group = Make<TGroupBox>(FForm, &FForm);
  auto* a = Make<TRadioButton>(FForm, group);
  auto* b = Make<TRadioButton>(FForm, group);
  auto* c = Make<TRadioButton>(FForm, group);
  // It has the same owner but another parent, and the parent decides which radio buttons exclude
  // one another.
  auto* elsewhere = Make<TRadioButton>(FForm, &FForm);
  elsewhere->SetChecked(true);
  a->SetChecked(true);
  b->SetChecked(true);
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
  EXPECT_FALSE(c->Checked());
  EXPECT_TRUE(elsewhere->Checked());
  EXPECT_TRUE(OperatorClick(*c));
  EXPECT_FALSE(b->Checked());
  EXPECT_TRUE(c->Checked());
  EXPECT_TRUE(c->Focused());
}

TEST_F(Controls, children_count_without_window_first_then_windowed_each_in_creation_order) {
  auto* group = Make<TGroupBox>(FForm, &FForm);
  auto* first = Make<TRadioButton>(FForm, group);
  // The label has no window of its own, so it gets index 0 although it was created second.
  auto* label = Make<TLabel>(FForm, group);
  auto* second = Make<TEdit>(FForm, group);
  ASSERT_EQ(group->ControlCount(), 3);
  EXPECT_EQ(group->Controls(0), label);
  EXPECT_EQ(group->Controls(1), first);
  EXPECT_EQ(group->Controls(2), second);
  // Indexes close up after a deletion: the edit moves from 2 to 1.
  delete first;
  ASSERT_EQ(group->ControlCount(), 2);
  EXPECT_EQ(group->Controls(1), second);
}

TEST_F(Controls, a_button_clicked_from_code_runs_even_disabled_but_the_operator_cannot_click_it) {
  auto* button = Make<TButton>(FForm, &FForm, "St&op");
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  button->SetEnabled(false);
  // Click does not look at Enabled; that check belongs to the operator's path, by mouse or
  // accelerator.
  button->Click();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(OperatorClick(*button));
  EXPECT_FALSE(OperatorAccelerator(FForm, 'o'));
  EXPECT_EQ(clicks, 1);
  button->SetEnabled(true);
  EXPECT_TRUE(OperatorAccelerator(FForm, 'O'));
  EXPECT_EQ(clicks, 2);
}

TEST_F(Controls, a_control_inside_a_disabled_container_is_out_of_the_operators_reach) {
  auto* group = Make<TGroupBox>(FForm, &FForm);
  auto* button = Make<TButton>(FForm, group, "&Go");
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  group->SetEnabled(false);
  // Enabled is the button's own flag and stays true; EnabledInTree also counts the containers, and
  // operator input goes by that.
  EXPECT_TRUE(button->Enabled());
  EXPECT_FALSE(button->EnabledInTree());
  EXPECT_FALSE(OperatorClick(*button));
  EXPECT_FALSE(OperatorAccelerator(FForm, 'g'));
  EXPECT_EQ(clicks, 0);
}

struct TAccelCase {
  const char* Caption;
  char Letter;
  bool Accel;
};

void PrintTo(const TAccelCase& c, std::ostream* os) { *os << '"' << c.Caption << "\" Alt+" << c.Letter; }

class Accelerator : public testing::TestWithParam<TAccelCase> {};

TEST_P(Accelerator, is_the_letter_after_a_single_ampersand_in_any_case) {
  EXPECT_EQ(IsAccel(GetParam().Letter, GetParam().Caption), GetParam().Accel);
}

// A doubled ampersand is a literal one: "A&&B" has no accelerator, while in "A&&&B" the first two
// pair up and the third marks B. One at the end marks nothing. The last case has ä and Ä as single
// bytes, E4 and C4, so case folding must reach beyond ASCII.
INSTANTIATE_TEST_SUITE_P(Captions, Accelerator,
                         testing::Values(TAccelCase{"St&art", 'a', true}, TAccelCase{"St&art", 'A', true},
                                         TAccelCase{"St&art", 's', false}, TAccelCase{"A&&B", 'b', false},
                                         TAccelCase{"A&&&B", 'b', true}, TAccelCase{"Save&", 's', false},
                                         TAccelCase{"", 'a', false}, TAccelCase{"&\xE4rger", '\xC4', true}));

TEST_F(Controls, a_group_accelerator_focuses_its_first_control_that_takes_the_tab_key) {
  auto* group = Make<TGroupBox>(FForm, &FForm, "Log &File");
  auto* unchecked = Make<TRadioButton>(FForm, group);
  auto* edit = Make<TEdit>(FForm, group);
  auto* checked = Make<TRadioButton>(FForm, group);
  checked->SetChecked(true);
  // The group box hands the focus to its children in tab order, passing over the first radio
  // button to reach the edit.
  EXPECT_TRUE(OperatorAccelerator(FForm, 'f'));
  // Only the checked radio button of a group takes the Tab key.
  EXPECT_FALSE(unchecked->Focused());
  EXPECT_TRUE(edit->Focused());
  // With three controls, place 2 is the last, so the checked radio button now comes before the
  // edit.
  edit->SetTabOrder(2);
  EXPECT_TRUE(OperatorAccelerator(FForm, 'F'));
  EXPECT_TRUE(checked->Focused());
}

TEST_F(Controls, an_accelerator_shared_by_two_groups_reaches_the_first_created) {
  auto* first = Make<TRadioGroup>(FForm, &FForm, "A/D 0 &Range");
  auto* second = Make<TRadioGroup>(FForm, &FForm, "A/D 1 &Range");
  // Putting the second group first in tab order shows that creation order decides who gets a
  // shared letter.
  second->SetTabOrder(0);
  EXPECT_TRUE(OperatorAccelerator(FForm, 'r'));
  EXPECT_TRUE(first->Focused());
  EXPECT_TRUE(OperatorAccelerator(FForm, 'r'));
  EXPECT_TRUE(first->Focused());
  EXPECT_FALSE(OperatorAccelerator(FForm, 'x'));
}

TEST_F(Controls, tab_moves_through_the_controls_that_take_it_in_tab_order_and_wraps) {
  auto* group = Make<TGroupBox>(FForm, &FForm);
  auto* inner = Make<TEdit>(FForm, group);
  auto* button = Make<TButton>(FForm, &FForm);
  auto* radio = Make<TRadioButton>(FForm, &FForm);  // unchecked: skipped
  auto* memo = Make<TMemo>(FForm, &FForm);
  memo->SetTabOrder(0);
  // The group box is no stop itself; its edit stands in its place, pushed back by the memo's move
  // to 0.
  EXPECT_EQ(FForm.TabSequence(), (std::vector<TWinControl*>{memo, inner, button}));
  button->SetFocus();
  // True goes forward and false back. The button is last, so forward wraps to the memo, and back
  // from there wraps to the button.
  EXPECT_TRUE(OperatorTab(FForm, true));
  EXPECT_TRUE(memo->Focused());
  EXPECT_TRUE(OperatorTab(FForm, false));
  EXPECT_TRUE(button->Focused());
  EXPECT_FALSE(radio->Focused());
}

TEST_F(Controls, focusing_a_disabled_control_fails_and_disabling_the_focused_one_moves_the_focus_on) {
  auto* start = Make<TButton>(FForm, &FForm);
  auto* stop = Make<TButton>(FForm, &FForm);
  stop->SetEnabled(false);
  EXPECT_THROW(stop->SetFocus(), Exception);
  FForm.SetActiveControl(start);
  // This must come before start is disabled, or no control could take over the focus.
  stop->SetEnabled(true);
  start->SetEnabled(false);
  EXPECT_TRUE(stop->Focused());
  stop->SetEnabled(false);
  EXPECT_EQ(FForm.ActiveControl(), nullptr);
}

TEST_F(Controls, aligned_controls_stack_at_the_top_and_the_client_control_takes_the_rest) {
  auto* top = Make<TPanel>(FForm, &FForm);
  top->SetBounds(0, 0, 10, 40);
  top->SetAlign(alTop);
  auto* rest = Make<TMemo>(FForm, &FForm);
  // The client control is placed after the alTop panels, even one created later, and gets 300 - 40
  // - 30 = 230.
  rest->SetAlign(alClient);
  auto* below = Make<TPanel>(FForm, &FForm);
  // A top of 100 puts this panel under the first one; aligning then pulls it up to 40.
  below->SetBounds(0, 100, 10, 30);
  below->SetAlign(alTop);
  EXPECT_EQ(top->Top(), 0);
  EXPECT_EQ(top->Width(), 200);
  EXPECT_EQ(below->Top(), 40);
  EXPECT_EQ(rest->Top(), 70);
  EXPECT_EQ(rest->Height(), 230);
  OperatorResize(FForm, 300, 500);
  EXPECT_EQ(below->Width(), 300);
  EXPECT_EQ(rest->Height(), 430);
  EXPECT_EQ(FForm.Width(), 300 + FForm.FrameWidth());
}

TEST_F(Controls, anchored_controls_stretch_move_or_stay_and_come_back_after_shrinking) {
  auto* stays = Make<TButton>(FForm, &FForm);
  stays->SetBounds(8, 8, 50, 20);
  auto* stretches = Make<TEdit>(FForm, &FForm);
  stretches->SetBounds(8, 40, 112, 21);
  // Held at both sides, the edit takes up the change in width: 50 more makes 112 + 50 = 162.
  stretches->SetAnchors(akLeft | akTop | akRight);
  auto* moves = Make<TButton>(FForm, &FForm);
  moves->SetBounds(128, 40, 64, 21);
  moves->SetAnchors(akTop | akRight);
  OperatorResize(FForm, 250, 300);
  EXPECT_EQ(stays->Left(), 8);
  EXPECT_EQ(stays->Width(), 50);
  EXPECT_EQ(stretches->Width(), 162);
  EXPECT_EQ(moves->Left(), 178);
  // The form is now 160 narrower than at the start; 112 - 160 would be -48, so the width stops at
  // 0.
  OperatorResize(FForm, 40, 300);
  EXPECT_EQ(stretches->Width(), 0);
  // Getting 112 back means that the layout works from the original bounds; growing from the
  // clamped 0 would give 160.
  OperatorResize(FForm, 200, 300);
  EXPECT_EQ(stretches->Width(), 112);
  EXPECT_EQ(moves->Left(), 128);
}

class TRecorder : public TControlObserver {
 public:
  void ControlChanged(TControl& control, TControlChange change) override {
    Changes.push_back({control.Name(), change});
  }
  std::vector<std::pair<std::string, TControlChange>> Changes;
};

TEST_F(Controls, the_forms_observer_learns_every_change_of_its_controls) {
  TRecorder recorder;
  auto* memo = Make<TMemo>(FForm, &FForm);
  memo->SetName("LogMemo");
  auto* group = Make<TRadioGroup>(FForm, &FForm);
  group->SetName("Ranges");
  group->Items().Assign({"a", "b"});
  // Attached after naming and filling the controls, so the setup leaves no entries.
  FForm.SetObserver(&recorder);
  // One added line raises two notifications, Text and then Items.
  memo->Lines().Add("Starting\x85");
  group->SetItemIndex(1);
  group->SetEnabled(false);
  using C = TControlChange;
  const std::vector<std::pair<std::string, C>> expected{
      {"LogMemo", C::Text}, {"LogMemo", C::Items}, {"Ranges", C::State}, {"Ranges", C::Enabled}};
  EXPECT_EQ(recorder.Changes, expected);
  EXPECT_EQ(memo->Text(), "Starting\x85");
  memo->Lines().Add("Started.");
  EXPECT_EQ(memo->Text(), "Starting\x85\r\nStarted.");
  // The recorder is a local and dies before the fixture's form, so the form must let go of it
  // here.
  FForm.SetObserver(nullptr);
}

TEST_F(Controls, text_typed_into_a_memo_becomes_its_lines) {
  auto* memo = Make<TMemo>(FForm, &FForm);
  EXPECT_TRUE(OperatorEditText(*memo, "one\r\ntwo\nthree"));
  EXPECT_EQ(memo->Lines().Items(), (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(Controls, a_form_closed_by_the_operator_runs_its_close_handler) {
  int closes = 0;
  FForm.OnClose = [&](TObject*, TCloseAction& action) {
    ++closes;
    action = caHide;
  };
  // Shown first, as otherwise the check for invisibility could pass without the close doing
  // anything.
  FForm.Show();
  OperatorClose(FForm);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(FForm.Visible());
}

TEST_F(Controls, an_error_raised_by_operator_input_goes_to_the_error_display) {
  std::vector<std::string> boxes;
  // The hook takes the place of the message box, so the test collects the text and waits for
  // nobody.
  SetMessageBoxHook([&](const std::string& text, const std::string&, std::uint32_t) {
    boxes.push_back(text);
    return IDOK;
  });
  {
    TApplication application;
    auto* button = Make<TButton>(FForm, &FForm, "St&art");
    button->OnClick = [](TObject*) { throw EFCreateError("Cannot create file Log.csv"); };
    // The handler's exception does not come out of this call, which still reports the click as
    // delivered.
    EXPECT_TRUE(OperatorClick(*button));
    EXPECT_TRUE(OperatorAccelerator(FForm, 'a'));
  }
  // The hook refers to the local list and must be gone before the list is.
  SetMessageBoxHook(nullptr);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Cannot create file Log.csv.", "Cannot create file Log.csv."}));
}

}  // namespace
