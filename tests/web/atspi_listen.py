"""Prints, one JSON line each, the text a screen reader is told was inserted
anywhere on the desktop's AT-SPI bus: [text, the source's role, its
container-live attribute]. Run by test_reader.py on the bus it made; ended by it."""
import json

import pyatspi


def heard(event):
    try:
        attributes = dict(a.split(':', 1) for a in event.source.getAttributes())
        print(json.dumps([str(event.any_data), event.source.getRoleName(), attributes.get('container-live', '')]),
              flush=True)
    except Exception as e:     # a source gone before it was asked
        print(json.dumps(['', 'gone: %s' % e, '']), flush=True)


pyatspi.Registry.registerEventListener(heard, 'object:text-changed:insert')
pyatspi.Registry.start()
