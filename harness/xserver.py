"""A private X server (Xvfb), a window manager on it (Openbox), and what the
window manager and X tell of a window."""
import os
import subprocess
import time

import numpy as np
from Xlib import X

from .processes import OWNED, kill_group, wait_until


class Xvfb:
    """A private X server on the first free display (Xvfb -displayfd picks it)."""

    def __init__(self, screen='1024x768x24'):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            OWNED + ['Xvfb', '-displayfd', str(w), '-screen', '0', screen, '-nolisten', 'tcp', '-noreset'],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        os.close(w)
        buf = b''
        deadline = time.monotonic() + 20
        while not buf.endswith(b'\n'):
            if time.monotonic() > deadline:
                os.close(r)
                self.stop()
                raise RuntimeError('Xvfb did not report a display')
            chunk = os.read(r, 16)
            if not chunk:
                os.close(r)
                self.stop()
                raise RuntimeError('Xvfb exited before it was ready')
            buf += chunk
        os.close(r)
        self.display = ':' + buf.decode().strip()

    def stop(self):
        """Ends the server; safe to call twice."""
        kill_group(self.proc)
        self.proc = None


def start_openbox(xd, env=None):
    """Starts Openbox on the X server of xd (an Xlib display connection);
    returns its process, in a group of its own, once it manages windows."""
    env = dict(env or os.environ, DISPLAY=xd.get_display_name())
    root = xd.screen().root
    wm = subprocess.Popen(OWNED + ['openbox', '--sm-disable'], env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    check = xd.intern_atom('_NET_SUPPORTING_WM_CHECK')
    if not wait_until(lambda: root.get_full_property(check, X.AnyPropertyType), 20, 0.05):
        kill_group(wm)
        raise AssertionError('Openbox did not start')
    # Openbox announces itself a little before it manages windows; a window
    # mapped in between stays unmapped.
    time.sleep(1.0)
    return wm


def frame_of(root, w):
    """The top-level window that holds w (its frame, under a window manager)."""
    while True:
        parent = w.query_tree().parent
        if parent == root:
            return w
        w = parent


def net_wm_icons(xd, window):
    """The icons a window offers in _NET_WM_ICON: [(rgb, alpha)], largest first."""
    from Xlib import Xatom
    prop = window.get_full_property(xd.intern_atom('_NET_WM_ICON'), Xatom.CARDINAL)
    data = np.array(prop.value if prop else [], dtype=np.uint64).astype(np.uint32)
    icons = []
    while len(data) >= 2:
        w, h = int(data[0]), int(data[1])
        argb = data[2:2 + w * h].reshape(h, w)
        data = data[2 + w * h:]
        rgb = np.stack([(argb >> s) & 0xff for s in (16, 8, 0)], axis=2).astype(np.uint8)
        icons.append((rgb, (argb >> 24).astype(np.uint8)))
    return sorted(icons, key=lambda i: -i[1].size)
