// The window library's entry: a session with its own Qt application.
#include "window_session.h"

#include "shared_module.h"

#include <QApplication>

namespace pixavo {
namespace {

class QtWindowSession final : public WindowSession {
public:
    QtWindowSession(int& argc, char** argv) : application_(argc, argv) {}
    int run(const WindowedJob& job) override { return run_job_in_window(job); }

private:
    QApplication application_;
};

} // namespace
} // namespace pixavo

PIXAVO_MODULE_ENTRY pixavo::WindowSession* pixavo_open_window_session(int* argc, char** argv) {
    return new pixavo::QtWindowSession(*argc, argv);
}
