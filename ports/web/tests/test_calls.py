"""No two files of the web port call each other, directly or round a loop:
the drivers call down to the one wait and the page side, and hand the wait
what it runs between frames as hooks. The reading of the sources is checked
on small fixtures of each way files can meet."""
import os

import pytest

# pytest puts this file's folder first on the path.
import calls

SRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')


def test_the_ports_files_call_one_way():
    edges = calls.graph(SRC)
    assert calls.loops(edges) == [], 'files of ports/web/src that call each other'
    # The check sees the calls that are there: the drivers reach the wait.
    assert {'wgfx.c', 'wtimer.c', 'wsystem.c'} <= {f for f, used in edges.items() if 'wwait.c' in used}


CASES = {
    'two C files': ({
        'a.c': 'void a_run(void) { b_run(); }',
        'b.c': 'static int n;\nvoid b_run(void) { n++; a_run(); }',
    }, [['a.c', 'b.c']]),
    'a loop of three through the page side': ({
        'wait.c': 'void wait_sleep(void) { _js_sleep(); }',
        'lib.js': 'var L = {\n  _js_sleep: function() { _gfx_woken(); },\n};',
        'gfx.c': 'void gfx_woken(void) { wait_sleep(); }',
    }, [['gfx.c', 'lib.js', 'wait.c']]),
    'a C variable, as a driver list names its drivers': ({
        'drivers.c': 'int *list[] = { &sys_thing };\nvoid drivers_touch(void) { }',
        'sys.c': 'int sys_thing = 1;\nvoid sys_init(void) { drivers_touch(); }',
    }, [['drivers.c', 'sys.c']]),
    'a hook handed over as a pointer': ({
        'wait.c': 'static void (*hook)(void);\n'
                  'void wait_add(void (*proc)(void)) { hook = proc; }\n'
                  'void wait_now(void) { hook(); }',
        'gfx.c': 'static void present(void) { }\n'
                 'void gfx_init(void) { wait_add(present); wait_now(); }',
    }, []),
    'names in comments and strings, statics and declarations': ({
        'a.c': 'void b_run(void);\nstatic void quiet(void) { }\nvoid a_run(void) { b_run(); quiet(); }',
        'b.c': '/* a_run() wakes us */\nstatic void quiet(void);\n'
               'void b_run(void) { puts("a_run"); quiet(); }  // a_run\nstatic void quiet(void) { }',
    }, []),
    'page-side keys below the top level are no definitions': ({
        'lib.js': 'var L = {\n  $S: {\n    held: 0\n  },\n'
                  '  _js_show: function(held) { _mouse_take(held); return _key_take(held); },\n};',
        'mouse.c': 'void mouse_take(int held) { }',
        'key.c': 'int key_take(int held) { return held; }\nvoid key_show(void) { _js_show(1); }',
    }, [['key.c', 'lib.js']]),
}


@pytest.mark.parametrize('files,expected', CASES.values(), ids=CASES.keys())
def test_loops_found_in_fixtures(tmp_path, files, expected):
    for name, text in files.items():
        (tmp_path / name).write_text(text)
    assert calls.loops(calls.graph(str(tmp_path))) == expected
