#!/usr/bin/python3
# A bare WebKitGTK browser for WebKitWebDriver, in place of MiniBrowser: a
# window holding nothing but the web view (MiniBrowser's toolbar keeps it
# from being narrower than about 447 px), and a user script, injected at the
# start of every document, that keeps the page's errors where the tests
# read them (MiniBrowser hides the console from WebDriver).
#
# The driver starts it with --automation (tests/browser/engine_webkit.mjs
# names it as the binary in webkitgtk:browserOptions). As the driver
# expects of a browser: the web context allows automation, answers
# "automation-started" with the application's name and version, and makes
# each web view the session asks for with is-controlled-by-automation set.
#
# Debian's own python3 on purpose: python3-gi and gir1.2-webkit2-4.1 are
# installed for it.

import sys

import gi

gi.require_version('Gtk', '3.0')
gi.require_version('WebKit2', '4.1')
from gi.repository import Gtk, WebKit2  # noqa: E402

# Every error the page logs, kept in window.__arrayDemoErrors (not
# enumerable): uncaught exceptions and rejections, console.error, loads that
# failed and anything the Content-Security-Policy refused.
ERROR_COLLECTOR = r'''
(() => {
    const errors = [];
    Object.defineProperty(window, '__arrayDemoErrors', { value: errors });
    const text = (value) => {
        if (value instanceof Error) return `${value.name}: ${value.message}`;
        try { return String(value); } catch { return Object.prototype.toString.call(value); }
    };
    window.addEventListener('error', (event) => {
        if (event instanceof ErrorEvent) {
            errors.push(event.error !== undefined && event.error !== null ? text(event.error) : event.message);
        } else {
            const target = event.target;
            errors.push(`failed to load ${target.src || target.href || target.localName}`);
        }
    }, true);
    window.addEventListener('unhandledrejection', (event) => errors.push(`Uncaught (in promise) ${text(event.reason)}`));
    document.addEventListener('securitypolicyviolation', (event) => {
        errors.push(`Refused by the Content-Security-Policy (${event.violatedDirective}): ${event.blockedURI}`);
    }, true);
    const consoleError = console.error;
    console.error = function error(...args) {
        errors.push(args.map(text).join(' '));
        return consoleError.apply(this, args);
    };
})();
'''


def main():
    if '--automation' not in sys.argv[1:]:
        sys.exit(f'webkit_window.py: a browser for WebKitWebDriver only; it starts it with --automation, not {sys.argv[1:]}')
    Gtk.init(sys.argv)

    context = WebKit2.WebContext(website_data_manager=WebKit2.WebsiteDataManager.new_ephemeral())
    context.set_automation_allowed(True)
    content = WebKit2.UserContentManager()
    content.add_script(WebKit2.UserScript(
        ERROR_COLLECTOR,
        WebKit2.UserContentInjectedFrames.ALL_FRAMES,
        WebKit2.UserScriptInjectionTime.START,
        None, None))

    windows = set()

    def create_web_view(_session):
        view = WebKit2.WebView(web_context=context, user_content_manager=content, is_controlled_by_automation=True)
        window = Gtk.Window()
        window.set_decorated(False)
        window.add(view)
        windows.add(window)

        def closed(_view):
            windows.discard(window)
            window.destroy()
        view.connect('close', closed)
        window.show_all()
        view.grab_focus()
        return view

    def automation_started(_context, session):
        info = WebKit2.ApplicationInfo()
        info.set_name('WebKitGTK')
        info.set_version(WebKit2.get_major_version(), WebKit2.get_minor_version(), WebKit2.get_micro_version())
        session.set_application_info(info)
        session.connect('create-web-view', create_web_view)

    context.connect('automation-started', automation_started)
    Gtk.main()


if __name__ == '__main__':
    main()
