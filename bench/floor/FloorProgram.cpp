// velmo-bench-floor: the least a GTK + WebKitGTK program does to show a page
// and answer page-API calls over the shell's transport. The benchmarks
// measure the shell against it, so it keeps the shell's engine set-up (the
// default web context, a web-process extension, a secure custom scheme, a
// maximised 1280x800 window, page processes in the same sandbox) and drops
// everything else: no access check, no JSON, no commands.
//
//   velmo-bench-floor [--count] URL    show URL
//   velmo-bench-floor [--count] --local show the built-in page from memory
//
// Every call is answered at once with the build's version, as the shell
// answers shell.app.version, or with --count with the number of calls
// answered so far.

#include "base/ExecutablePath.h"
#include "BenchSettings.h"
#include "shell/engine/ExtensionDirectory.h"
#include "shell/engine/PageSandbox.h"
#include "shell/transport/TransportProtocol.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

extern "C" const char velmo_floor_page[];

namespace {

using namespace velmo::shell;

constexpr char kFloorScheme[] = "velmo-floor";

struct Options {
    bool count_replies = false;
    std::string address;
};

struct Floor {
    bool count_replies = false;
    // The version as JSON text; project(VERSION) is digits and dots only.
    std::string version_reply = "\"" + std::string(velmo::bench::kVersion) + "\"";
    unsigned long long answered = 0;
};

bool parse_options(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--count") == 0)
            options.count_replies = true;
        else if (std::strcmp(argv[i], "--local") == 0)
            options.address = std::string(kFloorScheme) + "://localhost/index.html";
        else if (options.address.empty() && argv[i][0] != '-')
            options.address = argv[i];
        else
            return false;
    }
    return !options.address.empty();
}

// Next to the executable, like the shell's, so that both pay for the same
// look-up.
std::string floor_extension_directory()
{
    return velmo::beside_executable(velmo::bench::kFloorExtensionDirectory);
}

void on_initialize_web_extensions(WebKitWebContext* context, gpointer)
{
    webkit_web_context_set_web_extensions_directory(context, floor_extension_directory().c_str());
}

void on_local_request(WebKitURISchemeRequest* request, gpointer)
{
    const gssize length = static_cast<gssize>(std::strlen(velmo_floor_page));
    GInputStream* stream = g_memory_input_stream_new_from_data(velmo_floor_page, length, nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_content_type(response, "text/html");
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data)
{
    if (std::strcmp(webkit_user_message_get_name(message), protocol::kInvoke) != 0)
        return FALSE;
    auto* floor = static_cast<Floor*>(data);
    ++floor->answered;
    GVariant* reply = floor->count_replies
        ? g_variant_new(protocol::kReplySignature, TRUE, std::to_string(floor->answered).c_str())
        : g_variant_new(protocol::kReplySignature, TRUE, floor->version_reply.c_str());
    webkit_user_message_send_reply(message, webkit_user_message_new(protocol::kReply, reply));
    return TRUE;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse_options(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--count] (URL | --local)\n", argv[0]);
        return 2;
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "GTK could not be initialised (is there a display?)\n");
        return 1;
    }

    Floor floor {options.count_replies};
    WebKitWebContext* context = webkit_web_context_get_default();
    // The shell's sandbox, which costs every start of a page process; the
    // shell's own check that one can be made is its own work, not the floor's.
    if (auto confined = confine_page_processes(context, floor_extension_directory(), std::nullopt); !confined) {
        std::fprintf(stderr, "%s\n", confined.error().c_str());
        return 1;
    }
    g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(on_initialize_web_extensions), nullptr);
    webkit_web_context_register_uri_scheme(context, kFloorScheme, on_local_request, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          kFloorScheme);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "velmo-bench-floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    auto* web_view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web_view));
    g_signal_connect(web_view, "user-message-received", G_CALLBACK(on_user_message), &floor);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    webkit_web_view_load_uri(web_view, options.address.c_str());
    gtk_window_maximize(GTK_WINDOW(window));
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    gtk_main();
    return 0;
}
