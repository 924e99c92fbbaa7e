#include "widgets/ViewRequests.h"

namespace vellumark {

namespace {
// The GUI thread's only: set by the main window, read by views.
ViewRequests* g_server = nullptr;
} // namespace

ViewRequests* viewRequests() { return g_server; }

void setViewRequests(ViewRequests* server) { g_server = server; }

} // namespace vellumark
