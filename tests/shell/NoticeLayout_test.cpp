// How a notice draws a file's name that a page chose, in the window's real
// labels: whatever letters the name holds and whatever the language of the
// sentence around it, the characters drawn last at the name's right edge
// are its real extension, the one Open goes by. Run once under C.UTF-8 and
// once under fa_IR.UTF-8 (tests/shell/CMakeLists.txt), in a virtual display.

#include "shell/window/NoticeBar.h"
#include "shell/window/Words.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace velmo::shell {
namespace {

struct Cluster {
    int x;     // left edge, Pango units
    int index; // its first byte in the label's text
};

std::vector<Cluster> clusters_left_to_right(PangoLayout* layout)
{
    std::vector<Cluster> clusters;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_cluster_extents(iter, nullptr, &logical);
        clusters.push_back({std::min(logical.x, logical.x + logical.width), pango_layout_iter_get_index(iter)});
    } while (pango_layout_iter_next_cluster(iter));
    pango_layout_iter_free(iter);
    std::stable_sort(clusters.begin(), clusters.end(), [](const Cluster& a, const Cluster& b) { return a.x < b.x; });
    return clusters;
}

void collect_labels(GtkWidget* widget, std::vector<GtkLabel*>& labels)
{
    if (GTK_IS_LABEL(widget))
        labels.push_back(GTK_LABEL(widget));
    if (GTK_IS_CONTAINER(widget)) {
        g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child; child = child->next)
            collect_labels(GTK_WIDGET(child->data), labels);
    }
}

// The notice's label that shows `name`.
GtkLabel* name_label(GtkWidget* notice, const std::string& name)
{
    std::vector<GtkLabel*> labels;
    collect_labels(notice, labels);
    for (GtkLabel* label : labels) {
        const std::string text = gtk_label_get_text(label);
        if (text.size() >= name.size() && text.compare(text.size() - name.size(), name.size(), name) == 0)
            return label;
    }
    return nullptr;
}

void settle()
{
    for (int i = 0; i < 50; ++i) {
        while (gtk_events_pending())
            gtk_main_iteration();
        g_usleep(2000);
    }
}

TEST(NoticeLayout, TheNamesRealExtensionIsDrawnLastAtItsRightEdge)
{
    struct Case {
        const char* what;
        std::string name;
        std::string extension; // what must be drawn last, at the right
        int window_width;
    };
    const std::string long_middle(300, 'x');
    const Case cases[] = {
        {"a Hebrew mark around a Latin name", "\u05f3invoice 2026.pdf\u05f3.desktop", "desktop", 900},
        {"Hebrew letters around a Latin name", "\u05d0 report.pdf \u05d0.sh", "sh", 900},
        {"a Hebrew mark first", "\u05f3report.pdf\u05f3.sh", "sh", 900},
        {"a plain Persian name", "گزارش ماهانه.csv", "csv", 900},
        // Too long for the line: it loses its middle, never its end.
        {"a long name that starts in Hebrew", "\u05f3" + long_middle + "report.pdf\u05f3.desktop", "desktop", 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), c.window_width, 200);
        NoticeBar notice([] {});
        gtk_container_add(GTK_CONTAINER(window), notice.widget());
        gtk_widget_show_all(window);
        notice.show(_("%1$s saved in %2$s"), c.name, {"Downloads"}, NoticeBar::Kind::Information, {});
        settle();

        GtkLabel* label = name_label(notice.widget(), c.name);
        ASSERT_NE(label, nullptr);
        PangoLayout* layout = gtk_label_get_layout(label);
        const std::string text = gtk_label_get_text(label);
        const int extension_at = static_cast<int>(text.size() - c.extension.size());
        if (c.window_width < 600) {
            EXPECT_TRUE(pango_layout_is_ellipsized(layout));
        }
        const auto clusters = clusters_left_to_right(layout);
        ASSERT_GE(clusters.size(), c.extension.size());
        // The extension's letters, in their order, are the rightmost ones;
        // everything else of the name lies to their left.
        std::vector<int> rightmost;
        for (auto at = clusters.end() - static_cast<std::ptrdiff_t>(c.extension.size()); at != clusters.end(); ++at)
            rightmost.push_back(at->index);
        std::vector<int> expected;
        for (std::size_t i = 0; i < c.extension.size(); ++i)
            expected.push_back(extension_at + static_cast<int>(i));
        EXPECT_EQ(rightmost, expected) << "drawn left to right: " << text;
        gtk_widget_destroy(window);
    }
}

} // namespace
} // namespace velmo::shell

int main(int argc, char** argv)
{
    velmo::shell::use_the_users_language();
    gtk_init(&argc, &argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
