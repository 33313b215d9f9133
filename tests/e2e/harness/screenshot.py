"""Screenshots of the private display, taken once the screen has settled."""

import struct
import zlib

from .waiting import wait_until
from .xsession import SCREEN_HEIGHT, SCREEN_WIDTH


def _capture(session):
    return session.capture("import", "-window", "root", "-depth", "8", "rgb:-")


class Screenshot:
    """The whole screen as rows of RGB bytes."""

    def __init__(self, pixels, width=SCREEN_WIDTH, height=SCREEN_HEIGHT):
        self.pixels = pixels
        self.width = width
        self.height = height

    @classmethod
    def now(cls, session):
        return cls(_capture(session))

    @classmethod
    def settled(cls, session):
        """Two captures in a row alike: whatever was asked to paint has been painted."""
        previous = [None]

        def capture_twice_alike():
            pixels = _capture(session)
            alike = pixels == previous[0]
            previous[0] = pixels
            return alike and pixels

        return cls(wait_until("the screen to settle", capture_twice_alike))

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.pixels[offset:offset + 3])

    def cropped(self, left, top, width, height):
        left, top = max(left, 0), max(top, 0)
        width = min(width, self.width - left)
        height = min(height, self.height - top)
        rows = [self.pixels[((top + row) * self.width + left) * 3:
                            ((top + row) * self.width + left + width) * 3]
                for row in range(height)]
        return Screenshot(b"".join(rows), width, height)

    def png(self):
        stride = self.width * 3
        raw = b"".join(b"\0" + self.pixels[row * stride:(row + 1) * stride]
                       for row in range(self.height))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))

    def save(self, path):
        with open(path, "wb") as file:
            file.write(self.png())
