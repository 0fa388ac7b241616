/*
 * Opens the application window with its WebKit view and carries traffic between the page and the
 * back end. Page messages enter through on_script_message and on_message, which answers plugin
 * calls on the spot and passes the rest to run_command; thumbnail requests go through
 * run_thumbnail. Both queue until set_services hands over the back end, and its answers come back
 * by post_to_main, since GTK and WebKit objects are used on the main thread. Callbacks carry a raw
 * WindowState pointer, so the services must be taken back and the main loop drained before the
 * window is destroyed.
 */
#include "tavo_app/window.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <utility>
#include <vector>

#include "tavo_app/app_scheme.hpp"
#include "tavo_app/bridge_protocol.hpp"
#include "tavo_app/glib_handles.hpp"
#include "tavo_app/page_policy.hpp"
#include "tavo_app/permissions.hpp"
#include "tavo_base/json_args.hpp"

namespace tavo_app {

namespace {

constexpr const char* kMessageChannel = "tavo";

using RequestHandle = std::shared_ptr<WebKitURISchemeRequest>;

// WebKit lends the request for the length of the scheme callback; the extra reference lets it wait
// in a queue or travel through a worker until finish answers it.
RequestHandle hold_request(WebKitURISchemeRequest* request) {
  return main_thread_ref<WebKitURISchemeRequest>(
      request, [](WebKitURISchemeRequest* r) { g_object_ref(r); },
      [](WebKitURISchemeRequest* r) { g_object_unref(r); });
}

// A pending answer to the page, with the script context its value is made in.
struct PendingReply {
  // Takes a reference of its own on both objects, given back in the destructor. Copying is deleted
  // because a second copy would release them twice.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* js)
      : reply(webkit_script_message_reply_ref(reply)), js(JSC_CONTEXT(g_object_ref(js))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  WebKitScriptMessageReply* reply;
  JSCContext* js;
};
using ReplyHandle = std::shared_ptr<PendingReply>;

// The last copy of the handle may be dropped on a worker thread, so the deleter posts the delete
// to the main loop instead of unreferencing WebKit objects there. The loop must therefore still
// run after the last answer, or the release never happens.
ReplyHandle hold_reply(WebKitScriptMessageReply* reply, JSCContext* js) {
  return ReplyHandle(new PendingReply(reply, js),
                     [](PendingReply* pending) { post_to_main([pending] { delete pending; }); });
}

// The path of a request's URI as it was sent (still percent-encoded), without
// query or fragment; "/" when the URI has none.
std::string request_path(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // ENCODED leaves escapes as they were sent: /p%201/42 stays so and does not become "/p 1/42".
  // NON_DNS keeps the host from being treated as an internet name.
  GUri* parsed = g_uri_parse(uri, static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS), nullptr);
  if (parsed == nullptr) return "/";
  // Copied before the unref, as the path belongs to the parsed URI.
  std::string path = g_uri_get_path(parsed);
  g_uri_unref(parsed);
  return path.empty() ? std::string("/") : path;
}

// The brace initialisers in this file fill these fields by position (status, type, headers, body,
// static body), so reordering them changes what those lines mean.
struct ResponseParts {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Bytes that outlive the response (the embedded files): sent in place of
  // `body`, without a copy.
  std::optional<std::string_view> static_body;
};

GBytes* body_bytes(ResponseParts& parts) {
  if (parts.static_body) return g_bytes_new_static(parts.static_body->data(), parts.static_body->size());
  // The body moves into a heap string that the GBytes owns and deletes, so it outlives `parts`
  // while WebKit reads the stream. data() has to be taken after the move, because a short string
  // keeps its characters inside the object itself.
  auto* body = new std::string(std::move(parts.body));
  return g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body);
}

void finish(WebKitURISchemeRequest* request, ResponseParts parts) {
  GBytes* bytes = body_bytes(parts);
  GObjectRef<GInputStream> stream = GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
  // The stream holds its own reference, so the bytes stay until it has been read and released.
  g_bytes_unref(bytes);

  GObjectRef<WebKitURISchemeResponse> response =
      GObjectRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), parts.status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!parts.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(response.get(), parts.content_type.c_str());
    // WebKit only reads the type from the header list in some paths.
    soup_message_headers_replace(headers, "Content-Type", parts.content_type.c_str());
  }
  for (const auto& [name, value] : parts.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

ResponseParts not_found() { return {404, "text/plain; charset=utf-8", {}, ""}; }

}  // namespace

// Signal handlers, scheme callbacks and posted lambdas all keep this object's raw address, so it
// must stay in place until none of them can run. It has no lock: a worker's callback may carry the
// pointer, but the fields are touched only once the lambda runs on the main loop.
struct WindowState {
  const AppContext* context = nullptr;
  bool automation = false;
  GObjectRef<WebKitWebContext> web_context;
  GObjectRef<WebKitUserContentManager> content;
  GtkWidget* window = nullptr;    // owned by GTK's toplevel list until destroyed
  WebKitWebView* view = nullptr;  // owned by the window
  EventRegistry events;
  ShellServices services;
  // The back end starts while the page loads: what the page asks before it
  // is ready waits here, in order.
  bool services_ready = false;
  std::vector<std::pair<tavo_app_lib::Invocation, ReplyHandle>> waiting_calls;
  std::vector<std::pair<std::string, RequestHandle>> waiting_thumbnails;
  HeldReplies held_replies;

  // Asked again for each message, so a call is judged by the address the view shows now and not by
  // the one first loaded. No view, or no address yet, counts as not local.
  bool page_is_local() const {
    const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
    return uri != nullptr && is_app_address(uri);
  }

  // Posts an answer to the page; a large one is held for the page to fetch,
  // so that the window's thread never converts it to a script value.
  void send(const ReplyHandle& to, OutgoingReply outgoing) {
    // For a held reply, the text returned by hold goes to the page in place of the bytes, which
    // stay in held_replies until on_app_request takes them.
    const std::string text = outgoing.held ? held_replies.hold(std::move(outgoing.bytes)) : std::move(outgoing.bytes);
    GObjectRef<JSCValue> value = GObjectRef<JSCValue>::adopt(jsc_value_new_string(to->js, text.c_str()));
    webkit_script_message_reply_return_value(to->reply, value.get());
  }

  void reply(const ReplyHandle& to, tavo_app_lib::Reply reply_value) {
    send(to, outgoing_reply(std::move(reply_value)));
  }

  // Unreadable text is refused first. Plugin calls are then judged by the permission table, which
  // is told whether the page is local; any other name needs a local page before it can reach
  // run_command.
  void on_message(const std::string& message, ReplyHandle to) {
    auto call = parse_call(message);
    if (!call) {
      webkit_script_message_reply_return_error_message(to->reply, call.error().c_str());
      return;
    }
    const bool local = page_is_local();
    if (call->name.starts_with("plugin:")) {
      if (!context->permissions.allows(call->name, context->window.label, local)) {
        reply(to, {false, tavo_base::json::protocol_error_json(not_allowed_text(call->name))});
        return;
      }
      // Answered at once without the services, so plugin commands work while the back end is still
      // starting. An empty answer means the name is unknown, and the page gets the not-found
      // error.
      auto answer = run_shell_command(events, call->name, call->payload_json);
      reply(to, answer ? *answer
                       : tavo_app_lib::Reply{false, tavo_base::json::protocol_error_json(not_found_text(call->name))});
      return;
    }
    if (!local) {
      // Only the embedded page reaches the back end.
      reply(to, {false, tavo_base::json::protocol_error_json(not_allowed_text(call->name))});
      return;
    }
    run_command(std::move(*call), std::move(to));
  }

  void run_command(tavo_app_lib::Invocation call, ReplyHandle to) {
    if (!services_ready) {
      // take_services later passes the pair through this same method, by then with services_ready
      // set.
      waiting_calls.emplace_back(std::move(call), std::move(to));
      return;
    }
    // Calling an empty std::function would throw, so a back end without a command handler is
    // answered as if the command were unknown.
    if (!services.commands) {
      reply(to, {false, tavo_base::json::protocol_error_json(not_found_text(call.name))});
      return;
    }
    services.commands(std::move(call), [this, to](tavo_app_lib::Reply answer) {
      // The answer's text is made (and a large one deflated) here, on the
      // worker that answered. The state outlives every posted answer: the
      // window is destroyed only after the main loop has drained them.
      post_to_main(
          [this, to, outgoing = outgoing_reply(std::move(answer))]() mutable { send(to, std::move(outgoing)); });
    });
  }

  void run_thumbnail(std::string path, RequestHandle held) {
    if (!services_ready) {
      waiting_thumbnails.emplace_back(std::move(path), std::move(held));
      return;
    }
    if (!services.thumbnails) {
      finish(held.get(), not_found());
      return;
    }
    // Both lambdas hold the request handle, which keeps the request alive across the worker and
    // back to the main loop. Nothing of the window's state is needed for this answer, so `this` is
    // not captured.
    services.thumbnails(std::move(path), [held](tavo_app_lib::ThumbnailResponse answer) {
      post_to_main([held, answer = std::move(answer)]() mutable {
        finish(held.get(),
               {answer.status, std::move(answer.content_type), std::move(answer.headers), std::move(answer.body)});
      });
    });
  }

  void take_services(ShellServices given) {
    services = std::move(given);
    // Must be set before the replay below, or run_command and run_thumbnail would put every entry
    // back in its queue.
    services_ready = true;
    // The queues are emptied into locals, so the loops walk vectors that no callback can reach.
    // Order is kept within each queue but not between them: a thumbnail asked for before two
    // commands is still started after both.
    auto calls = std::exchange(waiting_calls, {});
    auto thumbnails = std::exchange(waiting_thumbnails, {});
    for (auto& [call, to] : calls) run_command(std::move(call), std::move(to));
    for (auto& [path, held] : thumbnails) run_thumbnail(std::move(path), std::move(held));
  }

  // Each branch answers before returning and none uses the services, so the page can load while
  // the back end starts. Held replies and the bridge script are matched first; any other path is
  // looked up among the embedded files.
  void on_app_request(WebKitURISchemeRequest* request) {
    const std::string path = request_path(request);
    if (path.starts_with(kHeldReplyPrefix)) {
      // The bytes are streamed as they are, a chunk at a time, and released
      // with the response; never kept in the page's cache.
      auto deflated = held_replies.take(path);
      // A path with nothing held for it, such as one asked for after a new load cleared the store,
      // gets a 404.
      finish(request,
             deflated
                 ? ResponseParts{200, "application/octet-stream", {{"Cache-Control", "no-store"}}, std::move(*deflated)}
                 : not_found());
      return;
    }
    // This is the same text the constructor injects as a user script, served here by address and
    // sent as static_body without a copy.
    if (path == kBridgeScriptPath) {
      // Under the documents' own policy: the worker fetches nothing but held answers.
      ResponseParts parts{200, "text/javascript", {}, {}, context->assets->init_script};
      parts.headers.emplace_back("Content-Security-Policy", document_policy({}));
      finish(request, std::move(parts));
      return;
    }
    // The files are in memory as they are sent: answered at once, with no
    // hop to another thread and back.
    auto result = serve_asset(*context->assets, path);
    if (!result) {
      ResponseParts failed = not_found();
      // Keeps the empty plain-text body but passes on the status serve_asset chose.
      failed.status = result.error().status;
      finish(request, std::move(failed));
      return;
    }
    ResponseParts parts{200, std::move(result->content_type), {}, {}, result->body};
    if (const auto& policy = result->policy) parts.headers.emplace_back("Content-Security-Policy", *policy);
    finish(request, std::move(parts));
  }

  void on_thumbnail_request(WebKitURISchemeRequest* request) {
    run_thumbnail(request_path(request), hold_request(request));
  }
};

namespace {

// Returning TRUE tells WebKit that the reply is dealt with here, now or later. The handle is what
// makes "later" possible: it keeps the reply and its script context alive after this handler
// returns.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  ReplyHandle handle = hold_reply(reply, jsc_value_get_context(value));
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "message illisible");
    return TRUE;
  }
  GText text(jsc_value_to_string(value));
  state->on_message(text.get(), std::move(handle));
  return TRUE;
}

// TRUE means the decision was made here; FALSE leaves it to WebKit's default. Requests for a new
// window, such as a link with a _blank target, are refused whatever their address, and only
// navigations have their address checked.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string_view uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The page never leaves the application's own files.
  if (is_app_address(uri) || uri == "about:blank" || uri == "about:srcdoc") return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document has none of the old one's callbacks.
  if (event == WEBKIT_LOAD_STARTED) {
    auto* state = static_cast<WindowState*>(data);
    // Done at the start of the load and no later: the bridge script runs at document start, so
    // clearing at a later stage could drop subscriptions the new document had already made.
    state->events.clear();
    state->held_replies.clear();
  }
}

// Gives the driver the existing view instead of opening another. WebKit accepts it only because
// the constructor created it with is-controlled-by-automation set.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<WindowState*>(data)->view;
}

// The session object exists only once a driver has connected, so its signal can't be connected in
// the constructor.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

// Rows are packed RGBA, four bytes a pixel without padding: a side of 32 would make a stride of
// 128 bytes. The pixels are lent and not copied, so `icon` must outlive the pixbuf that the window
// keeps.
void set_icon(GtkWindow* window, const IconPixels& icon) {
  GBytes* bytes = g_bytes_new_static(icon.data(), icon.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, kIconSize, kIconSize, kIconSize * 4);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
  g_bytes_unref(bytes);
}

}  // namespace

// `context` is kept by address and must outlive the window. Schemes, script and signal handlers
// are all set up before the page is loaded at the end, so that its first request and first message
// find them in place.
MainWindow::MainWindow(const AppContext& context, const StartOptions& start) : state_(std::make_unique<WindowState>()) {
  const bool automation = start.automation;
  WindowState* state = state_.get();
  state->context = &context;
  state->automation = automation;

  state->web_context = GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new());
  WebKitWebContext* web_context = state->web_context.get();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  // Marking both schemes secure keeps WebKit from treating their content as insecure, and CORS
  // lets a page of one scheme request the other. The std::string is there for the terminating
  // zero, which a string_view does not promise.
  for (const std::string_view scheme : {kAppScheme, kThumbScheme}) {
    const std::string name(scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
  webkit_web_context_register_uri_scheme(
      web_context, std::string(kAppScheme).c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) { static_cast<WindowState*>(data)->on_app_request(request); },
      state, nullptr);
  webkit_web_context_register_uri_scheme(
      web_context, std::string(kThumbScheme).c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        static_cast<WindowState*>(data)->on_thumbnail_request(request);
      },
      state, nullptr);
  if (automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), state);
  }

  state->content = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  WebKitUserContentManager* content = state->content.get();
  const std::string init_script(context.assets->init_script);
  // Injected at document start so that the bridge exists before the page's own scripts run, and in
  // the top frame only, so that embedded frames do not receive it.
  WebKitUserScript* script = webkit_user_script_new(init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageChannel, nullptr);
  // The part after "::" is the signal's detail and has to equal the registered channel name,
  // otherwise the handler is never called.
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kMessageChannel).c_str(),
                   G_CALLBACK(on_script_message), state);

  WebKitSettings* settings = webkit_settings_new();
#ifndef NDEBUG
  // Developer tools, and the page's console on standard output, only in
  // development builds.
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif
  // The web context, content manager and automation flag can only be given while the view is being
  // constructed, hence g_object_new with properties.
  state->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                             content, "settings", settings, "is-controlled-by-automation",
                                             automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_signal_connect(state->view, "decide-policy", G_CALLBACK(on_decide_policy), state);
  g_signal_connect(state->view, "load-changed", G_CALLBACK(on_load_changed), state);

  const WindowOptions& options = context.window;
  state->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(state->window);
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_default_size(window, options.width, options.height);
  // Zeroed because only the two minimum fields are filled in; GDK_HINT_MIN_SIZE tells GTK to read
  // no others.
  GdkGeometry limits{};
  limits.min_width = options.min_width;
  limits.min_height = options.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  set_icon(window, context.icon);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(state->view));
  // The page's own close request closes the window; closing the window ends
  // the main loop.
  g_signal_connect_swapped(state->view, "close", G_CALLBACK(gtk_widget_destroy), state->window);
  // Clearing both pointers is what lets present, deliver_event, page_is_local and the destructor
  // notice that the window has gone. Quitting the loop then lets run_application go on to its
  // shutdown steps.
  g_signal_connect(state->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<WindowState*>(data)->window = nullptr;
                     static_cast<WindowState*>(data)->view = nullptr;
                     gtk_main_quit();
                   }),
                   state);

  webkit_web_view_load_uri(state->view, start_address(start).c_str());
  gtk_widget_show_all(state->window);
  gtk_window_present(window);
}

void MainWindow::present() {
  if (state_->window != nullptr) gtk_window_present(GTK_WINDOW(state_->window));
}

// After a normal close the window pointer is already null and only the content manager is left to
// detach.
MainWindow::~MainWindow() {
  if (state_->window != nullptr) {
    GtkWidget* window = state_->window;
    // Disconnected before the destroy, so that the "destroy" handler does not run and call
    // gtk_main_quit when it is this object that closes the window.
    g_signal_handlers_disconnect_matched(window, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, state_.get());
    gtk_widget_destroy(window);
  }
  // The content manager is reference-counted and may outlive this object, so its handlers must not
  // keep the address of a state about to be freed.
  if (state_->content) {
    g_signal_handlers_disconnect_matched(state_->content.get(), G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                         state_.get());
  }
}

void MainWindow::set_services(ShellServices services) { state_->take_services(std::move(services)); }

// The caller destroys the services while the window still exists, so commands finishing at that
// point can still post answers that refer to its state.
ShellServices MainWindow::take_services() { return std::move(state_->services); }

void MainWindow::deliver_event(const std::string& event, std::string_view payload_json) {
  if (state_->view == nullptr) return;
  // Each subscription gets a script of its own, and an event nobody listens to runs none. No
  // completion callback is passed, so a script that fails in the page goes unreported here.
  for (const Subscription& subscription : state_->events.subscriptions(event)) {
    const std::string script = event_delivery_script(event, subscription, payload_json);
    webkit_web_view_evaluate_javascript(state_->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }
}

// May be called from a worker thread. The posted lambda holds the sink alive and reads window_
// only when it runs on the main loop, so an event queued before the window was detached is dropped
// instead of reaching a window that has gone.
void EventSink::emit(std::string event, std::string payload_json) {
  post_to_main([self = shared_from_this(), event = std::move(event), payload = std::move(payload_json)] {
    if (self->window_ != nullptr) self->window_->deliver_event(event, payload);
  });
}

}  // namespace tavo_app
