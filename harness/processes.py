"""The processes a test starts: owned by it, ended by their process group."""
import os
import signal
import socket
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


def start(argv, **kw):
    """Starts argv in a session of its own, ended with the test should the test die first."""
    kw.setdefault('stdin', subprocess.DEVNULL)
    return subprocess.Popen(OWNED + argv, start_new_session=True, **kw)


def descendants(pid):
    """The pids of every living process below pid."""
    kids = {}
    for d in os.listdir('/proc'):
        if not d.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % d) as f:
                ppid = int(f.read().rsplit(')', 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        kids.setdefault(ppid, []).append(int(d))
    out, todo = [], [pid]
    while todo:
        for k in kids.get(todo.pop(), []):
            out.append(k)
            todo.append(k)
    return out


def end_tree(proc, grace=3.0):
    """Ends proc's process group, then by pid any process below it that left the group."""
    if proc is None:
        return
    below = descendants(proc.pid)
    kill_group(proc, grace)
    for p in below:
        try:
            os.kill(p, signal.SIGKILL)
        except ProcessLookupError:
            pass


def free_port():
    """A TCP port of 127.0.0.1 that nothing listens on now."""
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def wait_port(port, timeout, proc=None):
    """Waits until something listens on 127.0.0.1:port; False if not in time."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc is not None and proc.poll() is not None:
            return False
        with socket.socket() as s:
            if s.connect_ex(('127.0.0.1', port)) == 0:
                return True
        time.sleep(0.05)
    return False


def cpu_seconds(pid):
    """Time on a CPU of all a process's threads so far, in seconds: the
    scheduler's nanosecond count, not clock ticks, so that short slices can
    be told apart. A thread that ended meanwhile is left out."""
    total = 0
    for t in os.listdir('/proc/%d/task' % pid):
        try:
            with open('/proc/%d/task/%s/schedstat' % (pid, t)) as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass
    return total / 1e9
