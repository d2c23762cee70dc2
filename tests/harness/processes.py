"""The processes a test starts: owned by it, ended by their process group."""
import os
import signal
import subprocess
import time

# Every process a test starts runs under this: the kernel ends it should the
# test itself die first (killed on a timeout, say), so no server outlives it.
OWNED = ['setpriv', '--pdeathsig', 'TERM', '--']


def kill_group(proc, grace=2.0):
    """Ends a process started with start_new_session and everything in its group."""
    if proc is None:
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            pass


def group_alive(pgid):
    """True while any process of the group pgid is left."""
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def wait_until(pred, timeout, interval=0.005, alive=None, then=None):
    """Calls pred until it returns something true, timeout seconds pass or
    alive() turns false; returns pred's last value.

    then: (time, action), an action done once meanwhile: at that time, or as
    the wait ends if that comes first."""
    deadline = time.monotonic() + timeout
    while True:
        v = pred()
        now = time.monotonic()
        if then and (v or now >= then[0]):
            then[1]()
            then = None
        if v or now > deadline or (alive and not alive()):
            if then:
                then[1]()
            return v
        time.sleep(interval)
