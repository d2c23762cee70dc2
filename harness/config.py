"""Where the harness finds the game and its helpers, and where it writes.

Nothing is read at import: the pytest plugin (plugin.py) builds a Paths from
the environment ctest sets as pytest starts, the benchmark's main from its
arguments, and installs it; the harness's defaults come from the installed one."""
import os


class Paths:
    """game         the game executable (FOURTONES_BIN)
    run_dir      the folder holding images/ and sounds/ (FOURTONES_RUN_DIR)
    render       the bb_render helper (BB_RENDER)
    sink         the tests' own sound card, an ALSA plugin (BB_SINK)
    screenshots  where PNG files go, or '' for nowhere (BB_SCREENSHOTS)
    measurements where measured timings are noted, or '' (BB_MEASUREMENTS)
    web_zip      the web build's zip (FOURTONES_WEB_ZIP)
    windows_zip  the Windows build's zip (FOURTONES_WINDOWS_ZIP)
    wine_dir     where the Windows suite keeps its Wine prefix (FOURTONES_WINE_DIR)
    chromium     a Chromium to use instead of the system's (FOURTONES_CHROMIUM)
    version      the version the builds carry (FOURTONES_VERSION)"""

    VARIABLES = {'game': 'FOURTONES_BIN', 'run_dir': 'FOURTONES_RUN_DIR', 'render': 'BB_RENDER', 'sink': 'BB_SINK',
                 'screenshots': 'BB_SCREENSHOTS', 'measurements': 'BB_MEASUREMENTS',
                 'web_zip': 'FOURTONES_WEB_ZIP', 'windows_zip': 'FOURTONES_WINDOWS_ZIP',
                 'wine_dir': 'FOURTONES_WINE_DIR', 'chromium': 'FOURTONES_CHROMIUM',
                 'version': 'FOURTONES_VERSION'}
    # Names, not files: taken as given.
    WORDS = ('chromium', 'version')

    def __init__(self, **given):
        unknown = set(given) - set(self.VARIABLES)
        assert not unknown, 'no such harness path: %s' % sorted(unknown)
        # Files and folders are made absolute, since the game runs in run_dir: a
        # relative game path would be looked up there.
        for name in self.VARIABLES:
            v = given.get(name) or ''
            setattr(self, name, os.path.abspath(v) if v and name not in self.WORDS else v)

    @classmethod
    def from_environment(cls, env=None):
        env = os.environ if env is None else env
        return cls(**{name: env.get(var, '') for name, var in cls.VARIABLES.items()})


_installed = Paths()


def install(p):
    """Makes p the paths every harness default comes from; returns it."""
    global _installed
    _installed = p
    return p


def paths():
    """The installed Paths."""
    return _installed


def measured(name, text):
    """Appends a line of measured values to the measurements folder's name.txt (and prints it)."""
    print('%s: %s' % (name, text))
    folder = _installed.measurements
    if folder:
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name + '.txt'), 'a') as f:
            f.write(text + '\n')
