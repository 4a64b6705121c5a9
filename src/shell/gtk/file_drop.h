// Files dragged from other programs onto the web view become the shell's
// drag events for the page:
//   shell://drag-enter  {paths: [...], position: {x, y}}
//   shell://drag-leave  null
//   shell://drag-drop   {paths: [...], position: {x, y}}
// Drags that start inside the page are left to the web view.
#pragma once

#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkDragContext GdkDragContext;
typedef struct _GtkSelectionData GtkSelectionData;

namespace qelm::shell::gtk {

class GtkShell;

class FileDrop {
public:
    FileDrop(GtkShell& shell, GtkWidget* view);
    ~FileDrop();
    FileDrop(const FileDrop&) = delete;
    FileDrop& operator=(const FileDrop&) = delete;

private:
    static int on_motion(GtkWidget*, GdkDragContext*, int x, int y, unsigned time, void* self);
    static void on_leave(GtkWidget*, GdkDragContext*, unsigned time, void* self);
    static int on_drop(GtkWidget*, GdkDragContext*, int x, int y, unsigned time, void* self);
    static void on_data(GtkWidget*, GdkDragContext*, int x, int y, GtkSelectionData*, unsigned info,
                        unsigned time, void* self);
    static int on_leave_settled(void* self);

    bool carries_files(GdkDragContext* context) const;
    // For a drag of files: the drag is still over the view (a pending leave
    // is cancelled) at x, y. False for any other drag.
    bool follow(GdkDragContext* context, int x, int y);
    void emit(const char* event, const std::vector<std::string>& paths);

    GtkShell& shell_;
    GtkWidget* view_;
    bool inside_ = false;      // between drag-enter and drag-leave or drop
    bool requested_ = false;   // a data request of ours is under way
    bool dropping_ = false;    // that request is for the drop
    unsigned leave_source_ = 0;
    int x_ = 0, y_ = 0;
};

}  // namespace qelm::shell::gtk
