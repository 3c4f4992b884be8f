/*
 * Keeps one process-wide set of sheet texts behind a mutex: the reader builds a set from JSON, the
 * setter replaces the stored one and the getter returns a copy, so no caller refers into the
 * shared state.
 */
#include "app/sign_in_sheet_texts.hpp"

#include <array>
#include <mutex>

namespace app {

namespace {

std::mutex texts_mutex;
SignInSheetTexts current_texts;  // guarded by texts_mutex

}  // namespace

SignInSheetTexts read_sign_in_sheet_texts(base::json::Reader& in) {
  static constexpr std::array<std::string_view, 3> keys = {"title", "body", "cancel"};
  static constexpr std::array<bool, 3> required = {true, true, true};
  SignInSheetTexts texts;
  // The index follows the order of `keys`: 0 is the title, 1 the body, 2 the cancel text.
  base::json::read_fields(in, "struct SignInSheetTexts", keys, required, [&](std::size_t i) {
    (i == 0 ? texts.title : i == 1 ? texts.body : texts.cancel) = in.text();
  });
  return texts;
}

void set_sign_in_sheet_texts(SignInSheetTexts texts) {
  std::lock_guard lock(texts_mutex);
  current_texts = std::move(texts);
}

SignInSheetTexts sign_in_sheet_texts() {
  std::lock_guard lock(texts_mutex);
  return current_texts;
}

}  // namespace app
