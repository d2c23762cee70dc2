"""The one static web server of the tests, the benchmark and scripts/play-web.

``python3 -m harness.webserver FOLDER [--port N] [--host]`` serves FOLDER on
127.0.0.1 (port N, or a free one) and prints its address on the first line.
With --host it serves as a static host does: every file gzip-compressed for
a browser that takes it, the page to be checked again on each visit, the
rest kept for a year. ``Server`` runs it as a process of the caller's own,
ended by its pid, so a busy test never slows the page's loads."""
import argparse
import gzip
import http.server
import io
import os
import subprocess
import sys
import tempfile

from .processes import end_tree, start


class Handler(http.server.SimpleHTTPRequestHandler):
    """Files of the folder; as a static host serves them when host is set."""

    host = False
    quiet = True
    cache = {}

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, 'index.html')
        if not self.host or not os.path.isfile(path) or 'gzip' not in self.headers.get('Accept-Encoding', ''):
            return super().send_head()
        key = (path, os.stat(path).st_mtime_ns)
        if key not in self.cache:
            with open(path, 'rb') as f:
                self.cache[key] = gzip.compress(f.read(), 9, mtime=0)
        body = self.cache[key]
        self.send_response(200)
        self.send_header('Content-Type', self.guess_type(path))
        self.send_header('Content-Encoding', 'gzip')
        self.send_header('Vary', 'Accept-Encoding')
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Cache-Control', 'no-cache' if path.endswith('.html') else 'public, max-age=31536000')
        self.end_headers()
        return io.BytesIO(body)

    def log_message(self, *args):
        if not self.quiet:
            super().log_message(*args)


def serve(folder, port=0, host=False, quiet=True, announce=None):
    """Serves folder on 127.0.0.1:port until interrupted; announce(url) once listening."""
    handler = type('FolderHandler', (Handler,), {'host': host, 'quiet': quiet})

    def make(*a, **k):
        return handler(*a, directory=folder, **k)
    with http.server.ThreadingHTTPServer(('127.0.0.1', port), make) as httpd:
        (announce or print)('http://127.0.0.1:%d/' % httpd.server_address[1])
        try:
            httpd.serve_forever()
        except KeyboardInterrupt:
            pass


class Server:
    """folder served on 127.0.0.1 (at port, or a free one) by a process of its
    own; host: as a static host serves it (gzip, cache headers)."""

    def __init__(self, folder, port=0, host=False):
        self.log = tempfile.TemporaryFile()
        args = [sys.executable, '-m', 'harness.webserver', folder, '--port', str(port)] + (['--host'] if host else [])
        here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        env = dict(os.environ, PYTHONPATH=here + os.pathsep + os.environ.get('PYTHONPATH', ''))
        self.proc = start(args, stdout=subprocess.PIPE, stderr=self.log, env=env)
        line = self.proc.stdout.readline().decode().strip()
        if not line.startswith('http://'):
            self.close()
            raise AssertionError('the web server did not start: %r' % line)
        self.base = line
        self.port = int(line.rsplit(':', 1)[1].strip('/'))

    def url(self, path='index.html'):
        return self.base + path

    def close(self):
        end_tree(self.proc)
        self.proc = None


def main(argv=None):
    p = argparse.ArgumentParser(prog='python3 -m harness.webserver', description=__doc__.split('\n\n')[0])
    p.add_argument('folder')
    p.add_argument('--port', type=int, default=0)
    p.add_argument('--host', action='store_true', help='serve as a static host: gzip, cache headers')
    p.add_argument('--log', action='store_true', help='log each request on standard error')
    p.add_argument('--say', default='%s', help='the first line printed; %%s is the address')
    a = p.parse_args(argv)
    serve(os.path.abspath(a.folder), a.port, a.host, not a.log, lambda url: print(a.say % url, flush=True))


if __name__ == '__main__':
    main()
