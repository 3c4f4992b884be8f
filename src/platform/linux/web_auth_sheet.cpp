/*
 * Opens the sign-in address in the default browser and keeps a dialog beside it until the sheet
 * ends. Both public calls only queue work, so the map of open sheets is touched on the UI thread
 * alone and needs no lock. Once a dialog is up, its button and a cancel by id both end in the same
 * function, and the first to arrive wins.
 */
#include "platform/linux/web_auth_sheet.hpp"

#include <memory>

#include "app/sign_in_sheet_texts.hpp"
#include "platform/linux/studio.hpp"

namespace studio {

bool BrowserSheet::present(const std::string& url, OnHandle on_handle, OnEnd on_end) {
  run_on_ui([this, url, on_handle = std::move(on_handle), on_end = std::move(on_end)]() mutable {
    show(url, on_handle, std::move(on_end));
  });
  // True says only that the task is queued; a browser that fails to start is reported later
  // through `on_end`. The sheet must outlive the queued task.
  return true;
}

void BrowserSheet::show(const std::string& url, const OnHandle& on_handle, OnEnd on_end) {
  GError* error = nullptr;
  // The launcher's own text may quote the address, which carries the sign-in state.
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    g_clear_error(&error);
    on_end(app::WebAuthOutcome{"Could not start the authentication session", std::nullopt, false,
                               false});
    on_handle(std::nullopt);
    return;
  }
  // In the interface language, which the page sent with the sign-in.
  const app::SignInSheetTexts texts = app::sign_in_sheet_texts();
  GtkWidget* dialog = gtk_message_dialog_new(
      studio_.window,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", texts.title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", texts.body.c_str());
  GtkWidget* cancel = gtk_dialog_add_button(GTK_DIALOG(dialog), "", GTK_RESPONSE_CANCEL);
  // A plain label: an underscore in a translation is not a mnemonic.
  gtk_button_set_use_underline(GTK_BUTTON(cancel), FALSE);
  gtk_button_set_label(GTK_BUTTON(cancel), texts.cancel.c_str());
  // Ids are not reused, so a late cancel for an ended sheet cannot close a newer one.
  const std::uint64_t id = next_id_++;
  open_[id] = Open{dialog, std::move(on_end)};
  struct Target {
    BrowserSheet* sheet;
    std::uint64_t id;
  };
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog*, gint, gpointer data) {
        const auto* target = static_cast<Target*>(data);
        target->sheet->finish(target->id, {std::nullopt, std::nullopt, false, true});
      }),
      std::make_unique<Target>(Target{this, id}).release(),
      [](gpointer data, GClosure*) { std::unique_ptr<Target>(static_cast<Target*>(data)); },
      static_cast<GConnectFlags>(0));
  gtk_widget_show_all(dialog);
  on_handle(id);
}

void BrowserSheet::cancel(std::uint64_t handle) {
  run_on_ui([this, handle] { finish(handle, {std::nullopt, std::nullopt, false, true}); });
}

void BrowserSheet::finish(std::uint64_t handle, app::WebAuthOutcome outcome) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return;
  // Taken out of the map before the callback runs, so a second finish for this id returns above
  // and `on_end` is called once.
  Open open = std::move(it->second);
  open_.erase(it);
  gtk_widget_destroy(open.dialog);
  open.on_end(std::move(outcome));
}

}  // namespace studio
