// The page's requests arrive as script messages with a reply, each one JSON text; the reply
// is the JSON text of one envelope {ok, value}, which the page's bridge parses into a
// resolved or rejected promise. Text both ways keeps every record's key order, and a
// string crosses to the page far faster than a tree of values.
#include <atomic>
#include <optional>
#include <string_view>

#include "app/page_request.hpp"
#include "platform/linux/bridge_reply.hpp"
#include "platform/linux/shell_services.hpp"
#include "platform/linux/studio.hpp"

namespace studio {

PageReply::PageReply(WebKitScriptMessageReply* reply)
    : reply_(webkit_script_message_reply_ref(reply)) {}

PageReply::~PageReply() {
  // Never answered: release on the UI thread, which WebKit's objects belong to.
  if (reply_ == nullptr) return;
  run_on_ui([reply = reply_] {
    assert_on_ui_thread();
    webkit_script_message_reply_return_error_message(reply, "The request was dropped.");
    webkit_script_message_reply_unref(reply);
  });
}

void PageReply::settle(bool ok, std::string json) {
  if (settled_.exchange(true)) return;
  // Built with one copy of the value: replies can be megabytes.
  const std::string_view head = ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"value\":";
  std::string envelope;
  envelope.reserve(head.size() + json.size() + 1);
  envelope.append(head).append(json).push_back('}');
  auto* reply = reply_;
  reply_ = nullptr;
  // The envelope travels as the text of WebKit's error reply, which the page's bridge reads
  // as the envelope: that road makes no script value on this side. A value built here in
  // any script context was seen to corrupt the engine's string tables under load, and
  // keeping the message's context for it tore down whole engines.
  run_on_ui([reply, envelope = std::move(envelope)] {
    assert_on_ui_thread();
    webkit_script_message_reply_return_error_message(reply, envelope.c_str());
    webkit_script_message_reply_unref(reply);
  });
}

namespace {

// Script messages carry no sending frame here (the value arrives detached from the
// page), so the check is on the view: its document must be the carried page, and the
// navigation policy keeps every frame inside it on the carried scheme.
bool sent_by_page(const Studio& studio) {
  return studio.page_alive && is_page_uri(studio.config, webkit_web_view_get_uri(studio.view));
}

// The message as UTF-8 text; nothing when the page sent something other than a string.
std::optional<std::string> message_text(JSCValue* message) {
  if (!jsc_value_is_string(message)) return std::nullopt;
  gchar* text = jsc_value_to_string(message);
  if (text == nullptr) return std::nullopt;
  std::string out(text);
  g_free(text);
  return out;
}

// Whether the page's string holds half of a UTF-16 surrogate pair, at which the
// conversion to UTF-8 would cut the text short.
bool has_lone_surrogate(JSCValue* message) {
  JSCValue* test =
      jsc_context_evaluate(jsc_value_get_context(message), "(s) => /\\p{Cs}/u.test(s)", -1);
  JSCValue* found = jsc_value_function_call(test, JSC_TYPE_VALUE, message, G_TYPE_NONE);
  const bool lone = jsc_value_to_boolean(found);
  g_object_unref(found);
  g_object_unref(test);
  return lone;
}

std::string json_text(const std::string& text) { return nlohmann::json(text).dump(); }

void dispatch(Studio& studio, const std::string& cmd, nlohmann::json args,
              const std::shared_ptr<PageReply>& reply) {
  if (!app::dispatch_command(studio.table, cmd, std::move(args), *studio.ctx, reply)) {
    reply->reject(json_text(app::command_not_found_text(cmd)));
  }
}

// One script message handler: its name, the key naming the request, and who answers.
struct Handler {
  const char* name;
  const char* key;
  void (*answer)(Studio&, const std::string&, nlohmann::json, const std::shared_ptr<PageReply>&);
  Studio* studio = nullptr;
};

// Reads the text {key: name, args: object} and hands it on; an unusable message is refused
// here. The message's value is read here and nothing of it, nor of its context, is kept.
gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                    WebKitScriptMessageReply* script_reply, gpointer data) {
  const auto& handler = *static_cast<Handler*>(data);
  auto reply = std::make_shared<PageReply>(script_reply);
  if (!sent_by_page(*handler.studio)) {
    reply->reject(json_text("Only the studio's own page may use the native bridge."));
    return TRUE;
  }
  const auto text = message_text(message);
  if (!text) {
    reply->reject(json_text("The request must be sent as JSON text."));
    return TRUE;
  }
  if (has_lone_surrogate(message)) {
    reply->reject(json_text(std::string(app::kNotUnicodeText) + "a lone surrogate in the text"));
    return TRUE;
  }
  auto request = app::read_page_request(*text, handler.key);
  if (!request) {
    reply->reject(json_text(request.error().message));
    return TRUE;
  }
  handler.answer(*handler.studio, request->name, std::move(request->args), reply);
  return TRUE;
}

}  // namespace

void install_bridge(Studio& studio, WebKitUserContentManager* manager) {
  static Handler handlers[] = {
      {"quorvane", "cmd", dispatch},
      {"quorvaneShell", "op", handle_shell_request},
  };
  for (auto& handler : handlers) {
    handler.studio = &studio;
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.name,
                                                                           nullptr);
    const std::string signal = std::string("script-message-with-reply-received::") + handler.name;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), &handler);
  }
}

}  // namespace studio
