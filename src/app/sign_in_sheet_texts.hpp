#pragma once

// The texts of the sign-in sheet in the interface language. The page sends them with each
// browser sign-in; the shell's sheet shows the ones last sent, English before any.

#include <string>

#include "base/result.hpp"
#include "base/strict_json.hpp"

namespace app {

struct SignInSheetTexts {
  std::string title = "Continue in your browser";
  std::string body =
      "Finish signing in on the page that opened in your browser. Quorvane Tessaly continues "
      "by itself once you are done.";
  std::string cancel = "Cancel";
};

// {title, body, cancel}, all texts.
SignInSheetTexts read_sign_in_sheet_texts(base::json::Reader& in);

void set_sign_in_sheet_texts(SignInSheetTexts texts);
SignInSheetTexts sign_in_sheet_texts();

}  // namespace app
