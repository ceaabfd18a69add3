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
# When a web process ends on its own, or stops answering, it says so on
# its standard error, which the driver passes on: one line each, after
# REPORT, which engine_webkit.mjs puts into the error of the command that
# found the session gone.
#
# Debian's own python3 on purpose: python3-gi and gir1.2-webkit2-4.1 are
# installed for it.

import os
import subprocess
import sys
import time

import gi

gi.require_version('Gtk', '3.0')
gi.require_version('WebKit2', '4.1')
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

REPORT = 'webkit_window.py reports: '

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


def report(text):
    sys.stderr.write(f'{REPORT}{time.strftime("%H:%M:%S")} {text}\n')
    sys.stderr.flush()


def read(path):
    try:
        with open(path, encoding='utf-8', errors='replace') as file:
            return file.read()
    except OSError:
        return None


def status_kib(text, field):
    for line in text.splitlines():
        if line.startswith(f'{field}:'):
            return int(line.split()[1])
    return 0


class WebProcesses:
    """The web processes this browser started, as last read from /proc once
    a second: a process that has ended can no longer be read, so what is
    said of it is that last reading. Its threads are kept to find the
    kernel's word on it, which names the thread that faulted. One that
    ended is kept a few seconds, for the signal that may come after."""

    KEEP_ENDED = 5  # seconds

    def __init__(self):
        self.seen = {}  # pid: {'peak': KiB, 'threads': set of tids, 'ended': monotonic time or None}

    def look(self):
        self.mark_ended()
        for pid, kept in list(self.seen.items()):
            if kept['ended'] is not None and time.monotonic() - kept['ended'] > self.KEEP_ENDED:
                del self.seen[pid]  # a page that went elsewhere: no signal said so
        for pid in self.children():
            status = read(f'/proc/{pid}/status')
            if status is None or not status.startswith('Name:\tWebKitWebProces'):
                continue  # a zombie has no Name of its own any more, nor memory
            kept = self.seen.setdefault(pid, {'peak': 0, 'threads': set(), 'ended': None})
            kept['peak'] = max(kept['peak'], status_kib(status, 'VmHWM'))
            try:
                kept['threads'].update(os.listdir(f'/proc/{pid}/task'))
            except OSError:
                pass
        return True  # keep looking

    @staticmethod
    def children():
        pids = []
        for task in os.listdir('/proc/self/task'):
            pids += (read(f'/proc/self/task/{task}/children') or '').split()
        return pids

    def mark_ended(self):
        for pid, kept in self.seen.items():
            stat = read(f'/proc/{pid}/stat')
            if kept['ended'] is None and (stat is None or stat[stat.rindex(')') + 2] == 'Z'):
                kept['ended'] = time.monotonic()

    def ended(self):
        """The ones seen that have ended (gone, or not yet reaped) in the
        last few seconds, taken off the list."""
        self.mark_ended()
        gone = [(pid, kept) for pid, kept in self.seen.items() if kept['ended'] is not None]
        for pid, _kept in gone:
            del self.seen[pid]
        return gone


def kernel_says(threads):
    """The kernel log's lines about these threads, or why there are none."""
    try:
        log = subprocess.run(['dmesg'], capture_output=True, text=True, timeout=5)
    except (OSError, subprocess.SubprocessError) as error:
        return f'the kernel log could not be read ({error})'
    if log.returncode != 0:
        return f'the kernel log could not be read ({log.stderr.strip()})'
    lines = [line.strip() for line in log.stdout.splitlines() if any(f'[{tid}]' in line for tid in threads)]
    return '; '.join(lines[-3:]) if lines else 'the kernel log says nothing of its threads'


def free_mib():
    return status_kib(read('/proc/meminfo') or '', 'MemAvailable') // 1024


def watch(view, processes):
    def terminated(_view, reason):
        name = reason.value_nick  # crashed, exceeded-memory-limit, terminated-by-api
        gone = processes.ended()
        if not gone:
            report(f'the web process ended ({name}); no ended web process was found in /proc, '
                   f'{free_mib()} MiB of memory free')
        for pid, kept in gone:
            report(f'the web process ended ({name}): pid {pid}, its peak resident memory {kept["peak"] // 1024} MiB '
                   f'at the last look (once a second), {free_mib()} MiB of memory free now; '
                   f'{kernel_says(kept["threads"])}')

    def responsive(_view, _property):
        if not view.get_is_web_process_responsive():
            report(f'the web process stopped answering ({free_mib()} MiB of memory free)')
        else:
            report('the web process answers again')

    # A look once the page is in, so that even a page that ends within its
    # first second has been read.
    view.connect('load-changed', lambda _view, event: event == WebKit2.LoadEvent.FINISHED and processes.look())
    view.connect('web-process-terminated', terminated)
    view.connect('notify::is-web-process-responsive', responsive)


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
    processes = WebProcesses()
    GLib.timeout_add_seconds(1, processes.look)

    def create_web_view(_session):
        view = WebKit2.WebView(web_context=context, user_content_manager=content, is_controlled_by_automation=True)
        watch(view, processes)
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
