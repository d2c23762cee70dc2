"""The Windows build under Wine: a private Xvfb with Openbox managing its
windows, a private Wine prefix and HOME, and the game unpacked from the zip.

* ``prefix(path)``      makes (once) and returns the environment of a Wine
                        prefix under the build tree; ``end_wine(env)`` ends
                        that prefix's wineserver and every Wine process of it.
* ``Desktop``           Xvfb + Openbox, real X input (XTest), screen grabs,
                        and the game's top-level windows as Openbox placed them.
* ``WineGame``          one ``wine fourtones.exe`` in its own process group.

Everything here reuses the harness (harness/) for the X server, images
and the library font's texts.
"""
import os
import subprocess
import time
import zipfile

import Xlib.error
from Xlib import X
from Xlib import display as xdisplay

import harness as H

GAME_CLASS = 'fourtones.exe'      # the WM_CLASS Wine gives the program's windows


def unpack(dest):
    """Unpacks the zip into dest; returns the game's folder (the zip's one top folder)."""
    with zipfile.ZipFile(H.paths().windows_zip) as z:
        z.extractall(dest)
        top = {n.split('/')[0] for n in z.namelist()}
    assert len(top) == 1, 'the zip holds more than one top folder: %s' % sorted(top)
    return os.path.join(dest, top.pop())


def prefix(path):
    """The environment for the Wine prefix at path, made by wineboot the first time."""
    home = os.path.join(path, 'home')
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ)
    for k in ('DISPLAY', 'XAUTHORITY', 'WINEDEBUG', 'WINEDLLOVERRIDES'):
        env.pop(k, None)
    env.update(WINEPREFIX=os.path.join(path, 'prefix'), HOME=home, WINEDEBUG='-all',
               # No Mono or Gecko installer dialogs: the game needs neither.
               WINEDLLOVERRIDES='mscoree,mshtml=')
    if not os.path.exists(os.path.join(env['WINEPREFIX'], 'system.reg')):
        subprocess.run(['wineboot', '-i'], env=env, check=True, timeout=240,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end_wine(env)
    return env


def end_wine(env):
    """Ends the prefix's wineserver, and with it every Wine process of the prefix."""
    subprocess.run(['wineserver', '-k'], env=env, stderr=subprocess.DEVNULL)
    subprocess.run(['wineserver', '-w'], env=env, timeout=30)


class Desktop(H.XScreen):
    """A private X server with Openbox as its window manager; input and
    grabs in root coordinates."""

    def __init__(self):
        self.xvfb = H.Xvfb()
        self.wm = None
        self.xd = None
        try:
            self.xd = xdisplay.Display(self.xvfb.display)
            self.root = self.xd.screen().root
            self.wm = H.start_openbox(self.xd)
        except BaseException:
            self.close()
            raise

    @property
    def display(self):
        return self.xvfb.display

    def close(self):
        if self.xd is not None:
            self.xd.close()
            self.xd = None
        H.kill_group(self.wm)
        self.wm = None
        self.xvfb.stop()

    # -- windows ----------------------------------------------------------

    def game_windows(self):
        """The program's viewable top-level windows: [(window, x, y, w, h)] in root coordinates."""
        found = []

        def walk(w):
            for c in w.query_tree().children:
                cls = c.get_wm_class()
                if cls and cls[1] == GAME_CLASS and c.get_attributes().map_state == X.IsViewable:
                    g = c.get_geometry()
                    t = c.translate_coords(self.root, 0, 0)
                    found.append((c, -t.x, -t.y, g.width, g.height))
                else:
                    walk(c)
        # Wine makes and destroys windows as it starts: when one goes while the
        # tree is read, the tree is read again.
        for _ in range(50):
            try:
                walk(self.root)
                return found
            except Xlib.error.XError:
                found.clear()
                time.sleep(0.02)
        raise AssertionError('the window tree kept changing for a second')

    def wait_window(self, w, h, timeout):
        """Waits for a program window of w x h; returns (window, x, y), or None."""
        def look():
            for win, x, y, ww, hh in self.game_windows():
                if (ww, hh) == (w, h):
                    return (win, x, y)
            return None
        return H.wait_until(look, timeout, 0.1)

    def wait_focus(self, window, timeout):
        """Waits until window has the keyboard focus; True if it came."""
        return H.wait_until(lambda: self.xd.get_input_focus().focus == window, timeout, 0.05)

    def close_request(self, window):
        """Asks the window manager to close window, as its close box does (_NET_CLOSE_WINDOW)."""
        from Xlib.protocol import event
        atom = self.xd.intern_atom('_NET_CLOSE_WINDOW')
        ev = event.ClientMessage(window=window, client_type=atom, data=(32, [0, 2, 0, 0, 0]))
        self.root.send_event(ev, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.xd.sync()


class WineGame(H.XScreen):
    """``wine fourtones.exe`` started in folder, on desktop, with the prefix env;
    input and grabs in its window's pixels, once wait_window has found it."""

    def __init__(self, desktop, env, folder, winedebug='-all'):
        self.desktop = desktop
        self.xd, self.root = desktop.xd, desktop.root
        self.stderr_path = os.path.join(folder, 'wine-stderr.txt')
        run_env = dict(env, DISPLAY=desktop.display, WINEDEBUG=winedebug)
        with open(self.stderr_path, 'wb') as err:
            self.proc = subprocess.Popen(H.OWNED + ['wine', 'fourtones.exe'], cwd=folder, env=run_env,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=err, start_new_session=True)
        self.window, self.origin = None, (0, 0)

    def wait_window(self, timeout=60):
        """Waits for the 640x480 game window; remembers and returns its origin."""
        found = self.desktop.wait_window(H.WIDTH, H.HEIGHT, timeout)
        assert found, 'no 640x480 game window within %d s (alive: %s)' % (timeout, self.alive())
        self.window, self.origin = found[0], found[1:]
        return self.origin

    def at(self, x, y):
        """Root coordinates of window pixel (x, y)."""
        return self.origin[0] + x, self.origin[1] + y

    def alive(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout):
        """The exit status, or None while it still runs after timeout seconds."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stderr(self):
        with open(self.stderr_path, 'rb') as f:
            return f.read().decode(errors='replace')

    def close(self):
        H.kill_group(self.proc)
