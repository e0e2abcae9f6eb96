#pragma once

class AppServices;
class QApplication;

// Joins the application object to the services: whether closing the last
// window quits (re-applied whenever the rule's inputs change) and the release
// of the live capture when the application quits.
namespace AppDelegate {

void install(QApplication& application, AppServices& services);

} // namespace AppDelegate
