// WebKit, as WebKitGTK: WebKitWebDriver driving webkit_window.py, a bare
// WebKitGTK window, on an Xvfb display of the engine's own (WebKitGTK has
// no headless mode). One driver, one session and one display per engine,
// so that engines in parallel processes never share one. See engines.mjs
// for the interface; the processes are webkit_processes.mjs's, the
// driver's session webkit_session.mjs's, a tab webkit_tab.mjs's.

import { spawnSync } from 'node:child_process';
import { env } from 'node:process';

import { driverProgram, freePort, start, startDisplay, stop, xvfbProgram } from './webkit_processes.mjs';
import { WINDOW, WebKitSession } from './webkit_session.mjs';

const PYTHON = '/usr/bin/python3'; // webkit_window.py's own, Debian's, with python3-gi

export const webkit = {
    whyUnavailable() {
        const driver = driverProgram();
        if (driver.error) return `WebKitWebDriver was not found: ${driver.error} (install webkit2gtk-driver)`;
        const xvfb = xvfbProgram();
        if (xvfb.error) return `Xvfb, the display WebKitGTK needs, was not found: ${xvfb.error} (install xvfb)`;
        const check = spawnSync(
            PYTHON,
            ['-c', 'import gi; gi.require_version("Gtk", "3.0"); gi.require_version("WebKit2", "4.1")'],
            { encoding: 'utf8' },
        );
        if (check.status !== 0) {
            const said = (check.stderr ?? check.error?.message ?? '').trim().split('\n').at(-1);
            return `${PYTHON} cannot start webkit_window.py: ${said} (install python3-gi gir1.2-webkit2-4.1)`;
        }
        return null;
    },

    async launch() {
        const { xvfb, display } = await startDisplay();
        let session;
        try {
            const port = await freePort();
            const driver = start(driverProgram().path, [`--port=${port}`], {
                // The display of its own, whatever the session has; no
                // accessibility bus (the page's tree is read from its DOM).
                env: { ...env, DISPLAY: display, GDK_BACKEND: 'x11', WAYLAND_DISPLAY: '', NO_AT_BRIDGE: '1' },
            });
            session = new WebKitSession({ xvfb, driver, base: `http://127.0.0.1:${port}` });
            await session.startSession();
        } catch (error) {
            if (session) await session.close();
            else await stop(xvfb);
            throw error;
        }
        return {
            name: 'webkit',
            version: session.version,
            executable: WINDOW,
            open: (url, viewport) => session.open(url, viewport),
            processes: () => [session.driver.pid],
            renew: () => session.renewWindows(),
            close: () => session.close(),
        };
    },
};
