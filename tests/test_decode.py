"""The desktop robot's reading of a demonstration from its screen grabs: a
grab that comes late still reads the colours shown, grabs too far apart are
said to have missed frames, and a light held too long or a colour left out
is not read as a right demonstration."""
import pytest

# pytest puts this file's folder, tests/, first on the path.
from harness.player import decode

PER = 0.9       # seconds a colour is shown
GRAB = 0.001    # a grab's own length
EVERY = 0.005   # from one grab's start to the next


def shown(seq, lengths=None):
    """The lights as [(code, start, end)]: each colour in turn, lengths in colours (default 1 each)."""
    lights, t = [], 1.0
    for code, n in zip(seq, lengths or [1] * len(seq)):
        lights.append((code, t, t + n * PER))
        t += n * PER
    return lights


def grabs(lights, late=None):
    """Samples and looks of grabs every EVERY seconds from just before the first
    light to after the last; late = (when, seconds): the grab begun then takes that long."""
    samples, looks = [], []
    t, end = lights[0][1] - 0.02, lights[-1][2] + 0.05
    while t < end:
        took = late[1] if late and t <= late[0] < t + EVERY else GRAB
        seen = t + took    # the picture is of the screen as the grab ends
        lit = [c for c, a, b in lights if a <= seen < b]
        samples.append((seen, lit))
        looks.append((t, seen))
        t = seen + EVERY - GRAB
    return samples, looks


CHANGE = 1.0 + PER      # the first change of colour

CASES = {
    # The grab over a change of colour comes half a colour late.
    'late grab': (shown([1, 2, 2, 3]), (CHANGE - 0.002, 0.45), 4, [1, 2, 2, 3]),
    # The same colour twice runs together and is read as two by its length.
    'repeat': (shown([4, 4, 1]), None, 3, [4, 4, 1]),
    # A grab over a change so long that the change may fall on two beats.
    'frames missed': (shown([1, 2, 3]), (CHANGE - 0.002, 0.7), 3, 'frames were missed'),
    # The second colour lit for half a colour more.
    'held too long': (shown([1, 2, 3, 4, 1, 2], [1, 1.5, 1, 1, 1, 1]), None, 6, 'not a whole number'),
    # The second of four colours left dark for its time.
    'colour left out': ([(1, 1.0, 1.9), (3, 2.8, 3.7), (4, 3.7, 4.6)], None, 4, 'not a whole number'),
}


@pytest.mark.parametrize('case', CASES)
def test_reading_a_demonstration(case):
    lights, late, length, expected = CASES[case]
    samples, looks = grabs(lights, late)
    if isinstance(expected, list):
        seq, per, _ = decode(samples, length, looks)
        assert seq == expected
        assert per == pytest.approx(PER, abs=0.02)
    else:
        with pytest.raises(AssertionError, match=expected):
            decode(samples, length, looks)


FRAME = 1 / 60  # the page's samples, one an animation frame


def pictures(lights, late):
    """The page's pictures: a sample every FRAME, one kept where it changed, with
    the sample before it; late = (when, seconds): the sample due then runs late."""
    samples, bounds, last, before = [], [], None, None
    t, end = lights[0][1] - 0.02, lights[-1][2] + 0.05
    while t < end:
        if late and t <= late[0] < t + FRAME:
            t += late[1]
        lit = [c for c, a, b in lights if a <= t < b]
        if lit != last:
            samples.append((t, lit))
            bounds.append((t if before is None else before, t))
            last = lit
        before, t = t, t + FRAME
    return samples, bounds


# A loaded browser runs the frame over the second change of colour half a colour late.
PAGE_CASES = {'page frame late': (shown([1, 2, 2, 3]), (CHANGE + 2 * PER - 0.002, 0.45), 4, [1, 2, 2, 3]),
              'page, held too long': (shown([1, 2, 3, 4, 1, 2], [1, 1.5, 1, 1, 1, 1]), None, 6,
                                      'not a whole number')}


@pytest.mark.parametrize('case', PAGE_CASES)
def test_reading_the_page_s_pictures(case):
    lights, late, length, expected = PAGE_CASES[case]
    samples, bounds = pictures(lights, late)
    if isinstance(expected, list):
        seq, per, _ = decode(samples, length, bounds=bounds)
        assert seq == expected
        assert per == pytest.approx(PER, abs=0.02)
    else:
        with pytest.raises(AssertionError, match=expected):
            decode(samples, length, bounds=bounds)
