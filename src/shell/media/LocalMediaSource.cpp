// The shell's own media files for the engine's media player, which reads a
// file in the page process through a source element for the file's scheme:
// a GStreamer plugin with the one for the shell's scheme. It reads the files
// from the copy of them that the web-process extension registered in the
// process (LocalFilesCopy), by the rule the UI process serves them by
// (LocalFiles), all of them in memory already: a range is a slice, and
// seeking costs nothing.

#include "config/BuildSettings.h"
#include "shell/engine/LocalFiles.h"
#include "shell/transport/TransportProtocol.h"
#include "url/URLParser.h"

#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

struct VelmoLocalSource {
    GstBaseSrc parent;
    char* uri;    // the address it was given
    char* name;   // the file that address names
    GBytes* file; // the file's bytes, while it runs
};

struct VelmoLocalSourceClass {
    GstBaseSrcClass parent;
};

void init_uri_handler(gpointer interface, gpointer);

G_DEFINE_TYPE_WITH_CODE(VelmoLocalSource, velmo_local_source, GST_TYPE_BASE_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, init_uri_handler))

VelmoLocalSource* self_of(gpointer object)
{
    return reinterpret_cast<VelmoLocalSource*>(object);
}

GstURIType uri_type(GType)
{
    return GST_URI_SRC;
}

const gchar* const* uri_protocols(GType)
{
    static const gchar* const protocols[] = {velmo::shell::protocol::kLocalScheme, nullptr};
    return protocols;
}

gchar* get_uri(GstURIHandler* handler)
{
    return g_strdup(self_of(handler)->uri);
}

// Only an address of the shell's own pages names one of its files.
gboolean set_uri(GstURIHandler* handler, const gchar* uri, GError** error)
{
    auto* self = self_of(handler);
    if (GST_STATE(self) >= GST_STATE_PAUSED) {
        g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_STATE, "the address cannot change while the file is read");
        return FALSE;
    }
    auto address = velmo::url::parse(uri ? uri : "");
    auto name = address && velmo::shell::LocalFiles::is_local(*address)
        ? velmo::shell::LocalFiles::file_name(address->pathname())
        : std::nullopt;
    if (!name) {
        g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_URI, "%s names none of the shell's files", uri ? uri : "");
        return FALSE;
    }
    GST_OBJECT_LOCK(self);
    g_free(std::exchange(self->uri, g_strdup(uri)));
    g_free(std::exchange(self->name, g_strdup(name->c_str())));
    GST_OBJECT_UNLOCK(self);
    return TRUE;
}

void init_uri_handler(gpointer interface, gpointer)
{
    auto* handler = static_cast<GstURIHandlerInterface*>(interface);
    handler->get_type = uri_type;
    handler->get_protocols = uri_protocols;
    handler->get_uri = get_uri;
    handler->set_uri = set_uri;
}

gboolean start(GstBaseSrc* source)
{
    auto* self = self_of(source);
    self->file = self->name ? velmo::shell::LocalFiles::lookup(self->name) : nullptr;
    if (!self->file) {
        GST_ELEMENT_ERROR(source, RESOURCE, NOT_FOUND, (nullptr), ("%s is none of the shell's files", self->uri));
        return FALSE;
    }
    return TRUE;
}

gboolean stop(GstBaseSrc* source)
{
    g_clear_pointer(&self_of(source)->file, g_bytes_unref);
    return TRUE;
}

gboolean get_size(GstBaseSrc* source, guint64* size)
{
    auto* self = self_of(source);
    if (!self->file)
        return FALSE;
    *size = g_bytes_get_size(self->file);
    return TRUE;
}

gboolean is_seekable(GstBaseSrc*)
{
    return TRUE;
}

GstFlowReturn create(GstBaseSrc* source, guint64 offset, guint length, GstBuffer** buffer)
{
    auto* self = self_of(source);
    const guint64 size = g_bytes_get_size(self->file);
    if (offset >= size)
        return GST_FLOW_EOS;
    const auto taken = std::min<guint64>(length, size - offset);
    g_autoptr(GBytes) part = g_bytes_new_from_bytes(self->file, offset, taken);
    *buffer = gst_buffer_new_wrapped_bytes(part);
    GST_BUFFER_OFFSET(*buffer) = offset;
    GST_BUFFER_OFFSET_END(*buffer) = offset + taken;
    return GST_FLOW_OK;
}

void finalize(GObject* object)
{
    auto* self = self_of(object);
    g_free(self->uri);
    g_free(self->name);
    g_clear_pointer(&self->file, g_bytes_unref);
    G_OBJECT_CLASS(velmo_local_source_parent_class)->finalize(object);
}

void velmo_local_source_class_init(VelmoLocalSourceClass* klass)
{
    static GstStaticPadTemplate output = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                                                                 GST_STATIC_CAPS_ANY);
    G_OBJECT_CLASS(klass)->finalize = finalize;
    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &output);
    gst_element_class_set_static_metadata(element, "The shell's own files", "Source/File",
                                          "Reads the files of the shell's own pages", "Velmo");
    auto* base = GST_BASE_SRC_CLASS(klass);
    base->start = start;
    base->stop = stop;
    base->get_size = get_size;
    base->is_seekable = is_seekable;
    base->create = create;
}

void velmo_local_source_init(VelmoLocalSource* self)
{
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_BYTES);
}

gboolean init_plugin(GstPlugin* plugin)
{
    return gst_element_register(plugin, "velmolocalsrc", GST_RANK_PRIMARY, velmo_local_source_get_type());
}

} // namespace

// What GStreamer looks up in a plugin's module, named after its file
// (libgstvelmolocal.so).
extern "C" GST_PLUGIN_EXPORT const GstPluginDesc* gst_plugin_velmolocal_get_desc()
{
    // clang-format off
    static const GstPluginDesc description = {
        GST_VERSION_MAJOR,
        GST_VERSION_MINOR,
        "velmolocal",
        "The shell's own files, for its pages' media",
        init_plugin,
        velmo::config::kVersion.data(),
        "Proprietary",
        "velmo-desktop",
        "velmo-desktop",
        "velmo-desktop",
        nullptr,
        {},
    };
    // clang-format on
    return &description;
}
