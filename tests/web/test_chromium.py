"""The web build in headless Chromium, driven with real input events: the
instruction screen is the Linux build's, pixel for pixel; Enter starts a
demonstration of three colours, each lit and sounded for a second, and the
turn prompt follows; mouse clicks and touch taps light their buttons and clear
rounds; a wrong repetition loses and the page says the game has ended; R
restarts; Escape ends the game; Play again starts the game afresh in the same
page, as the first, with nothing of the last game left listening or sounding."""
import time

import numpy as np

import harness as H

# What the page says once the game has ended (Escape, a loss, a win).
ENDED = 'the game has ended'
AGAIN = 'play again'


def has_ended(page, timeout=10):
    """True once the page says the game has ended and offers another."""
    return H.wait_until(lambda: ENDED in page.text().lower() and AGAIN in page.text().lower(), timeout, 0.1)


def check_tones_keep_to_their_calls(page, segs, t0, t1, seq, per):
    """The game calls its tones a second apart, late by no more than the
    page's own timers were meanwhile, give or take a frame for its pass. A tone
    sounds from the first block the page's audio node renders after the
    call: tones lie as far apart as their calls did, to within the node's
    step (a script node's buffer or a worklet's block), a render period of
    the context (its audio thread renders that much at a time) and the
    onset's millisecond on each side. A first tone called before the sound
    could play (the context still starting, or the node not yet given its
    first blocks) is late by no more than that start, and said so."""
    rate, frames, period = page.js('[Module.audioContext.sampleRate, Module.audioNode.bufferSize || '
                                   'Module.audioStep, Module.audioContext.baseLatency]')
    slack = (frames + 2 * max(1, rate // 1000)) / rate + period
    calls, _ = page.tone_calls(t0, t1, 1.0)
    assert len(calls) == len(seq), '%d rests of a second for %d colours' % (len(calls), len(seq))
    onsets = [a for _, a, _, _ in segs]
    asked, heard = np.diff(calls), np.diff(onsets)
    timers, frame = page.timer_lateness(t0, t1), page.frame_period(t0, t1)
    for i, a in enumerate(asked):
        assert 1.0 - frame <= a <= 1.0 + timers + frame, 'tone %d was called %.1f ms after the one before (the page\'s ' \
            'timers up to %.1f ms late, a frame %.1f ms)' % (i + 2, a * 1000, timers * 1000, frame * 1000)
    # What each tone sounded after its call, less the least of them.
    late = np.concatenate([[0], np.cumsum(heard - asked)])
    late = late - late.min()
    ready = page.sound_ready()
    started = max(0.0, ready - calls[0]) if ready is not None else 0.0
    for i, l in enumerate(late):
        allowed = slack + (started if i == 0 else 0)
        assert l <= allowed, 'tone %d sounded %.1f ms later after its call than the earliest (%s; allowed %.1f ms%s;' \
            ' calls %s ms apart, tones %s ms apart)' % (
                i + 1, l * 1000, H.NAMES[seq[i]], allowed * 1000,
                ', the sound started %.0f ms after the first call' % (started * 1000) if started else '',
                (asked * 1000).round(1), (heard * 1000).round(1))
    assert 'did not start the sound' not in page.text(), 'the page says it is silent while it plays'
    H.measured('chromium', 'demonstration %s, lit %.0f ms a colour, tones %s ms apart, their calls %s ms '
               '(the page\'s timers up to %.1f ms late, a frame %.1f ms), each tone after the earliest %s ms '
               '(slack %.1f ms; sound ready %s)' % (
                   [H.NAMES[c] for c in seq], per * 1000, ', '.join('%.1f' % (g * 1000) for g in heard),
                   ', '.join('%.1f' % (g * 1000) for g in asked), timers * 1000, frame * 1000,
                   ', '.join('%.1f' % (x * 1000) for x in late), slack * 1000,
                   'before the first call' if not started else '%.0f ms after it' % (started * 1000)))


def test_instruction_screen_is_the_linux_builds(chromium, server, board):
    linux = H.linux_instructions(board)
    chromium.open(server.url())
    H.PagePlayer(chromium, board).wait_instructions()
    assert 'Four Tones' in chromium.js('document.title')
    # Both pointers rest at the same place: the web one where the mouse is.
    chromium.move(*H.PARK)
    time.sleep(0.3)
    web = chromium.grab()
    H.screenshot('web-instructions.png', web)
    assert web.shape == linux.shape == (H.HEIGHT, H.WIDTH, 3)
    differ = (linux != web).any(axis=2) & H.outside(H.PARK_BOX)
    assert differ.sum() == 0, '%d pixels differ from the Linux build\'s screen' % differ.sum()


def test_rounds_by_mouse_and_touch_then_a_loss(chromium, server, board, tones):
    p = H.PagePlayer(chromium, board)
    enter = p.open(server.url()).start()
    demo = p.watch_demonstration(None, since=enter)
    first = demo.first_frame
    H.screenshot('web-demonstration.png', first)
    assert board.shows_board(first) and H.text_at(first, *H.score_text(0))
    seq, per, runs = demo.decode(3)
    assert abs(per - 1.0) < 0.05, 'each colour was lit %.0f ms, not about 1000' % (per * 1000)
    turn = demo.prompt_frame
    H.screenshot('web-turn.png', turn)
    assert board.lit_codes(turn) == [] and H.text_at(turn, *H.score_text(0))

    # What the page played: the three tones, at the buttons' pitches, a second apart.
    # A tone the worklet ran dry in (a loaded machine's page late with its
    # blocks) is heard in two pieces: one tone, said so.
    sound = chromium.sound()
    segs, joins = sound.join_dropouts(sound.segments(tones), chromium.dropouts())
    split = ''.join('; %s split by %.0f ms of dropout (%d frames counted)' % (
        H.NAMES[c], gap * 1000, n) for c, _, gap, n in joins)
    assert [c for c, _, _, _ in segs] == seq, 'heard %s, the canvas showed %s%s' % (
        [H.NAMES[c] for c, _, _, _ in segs], [H.NAMES[c] for c in seq], split)
    if joins:
        H.measured('chromium', 'heard as one tone each' + split)
    for code, onset, end, _ in segs:
        i = int(np.searchsorted(sound.times, onset + 0.1))
        f = H.dominant_frequency(sound.samples[i:i + int(0.3 * sound.rate)], sound.rate)
        assert abs(f / tones.freq[code] - 1) < 0.02, '%s sounded at %.1f Hz, its tone is %.1f Hz' % (
            H.NAMES[code], f, tones.freq[code])
    check_tones_keep_to_their_calls(chromium, segs, enter, demo.prompt_at, seq, per)

    # Round 1 by mouse clicks.
    for i, c in enumerate(seq):
        f = p.enter_colour(c, last=(i == len(seq) - 1)).frame
        assert board.lit_codes(f) == [c], 'a click lit %s' % [H.NAMES[x] for x in board.lit_codes(f)]
        if i == 0:
            H.screenshot('web-click.png', f)
    t, f = chromium.wait_text(*H.CORRECT, 5)
    assert t is not None, 'no "That\'s correct!" after a right repetition'
    H.screenshot('web-correct.png', f)

    # Round 2 by touch taps, each shorter than a pass of the frame loop.
    demo = p.watch_demonstration(None, score=1, since=t)
    seq, per, _ = demo.decode(4)
    assert abs(per - 0.975) < 0.05
    for i, c in enumerate(seq):
        p.enter_colour(c, kind='touch', hold=0.01, last=(i == len(seq) - 1))
    taps = [e for e in chromium.events() if e[0] == 'pointerdown' and e[2] > demo.prompt_at]
    assert taps and all(e[3] == 'touch' for e in taps), 'the page saw no touch pointer: %s' % taps
    t, _ = chromium.wait_text(*H.CORRECT, 5)
    assert t is not None, 'touch taps did not clear round 2'

    # Round 3 entered wrong: the loss, and the page says the game has ended.
    demo = p.watch_demonstration(None, score=2, since=t)
    seq, _, _ = demo.decode(5)
    wrong = [1 + c % 4 for c in seq]
    for i, c in enumerate(wrong):
        p.enter_colour(c, last=(i == len(wrong) - 1))
    t, f = chromium.wait_text(*H.GAMEOVER, 5)
    assert t is not None and H.text_at(f, *H.WRONG), 'no loss shown after a wrong repetition'
    H.screenshot('web-lost.png', f)
    assert has_ended(chromium), 'the page does not say the game ended: %r' % chromium.text()


def test_r_restarts_and_escape_ends(chromium, server, board):
    p = H.PagePlayer(chromium, board)
    enter = p.open(server.url()).start()
    demo = p.watch_demonstration(None, since=enter)
    demo.decode(3)
    assert not has_ended(chromium, 0)
    restart = chromium.now()
    chromium.key('r')
    t, f = chromium.wait_frame(lambda f: H.image_match(f, board.instructions) > 0.98, 5, since=restart)
    assert t is not None, 'R did not bring back the instruction screen'
    time.sleep(0.5)
    chromium.key('Escape')
    assert has_ended(chromium), 'the page does not say the game ended after Escape: %r' % chromium.text()
    chromium.screenshot('web-ended-page.png')


# Every audio context the page makes from now on, kept to read their states.
_CONTEXTS = '''(function () {
    const Base = window.AudioContext, made = window.__contexts = [];
    window.AudioContext = class extends Base {
        constructor(...args) { super(...args); made.push(this); }
    };
    return true;
})()'''


def listening(page):
    """The page's event listeners on the canvas and on the document now: {'canvas keydown': n, ...}."""
    out = {}
    for name in ('canvas', 'document'):
        expr = 'document.getElementById("canvas")' if name == 'canvas' else 'document'
        target = page.cdp('Runtime.evaluate', {'expression': expr})['result']['objectId']
        for l in page.cdp('DOMDebugger.getEventListeners', {'objectId': target})['listeners']:
            key = '%s %s' % (name, l['type'])
            out[key] = out.get(key, 0) + 1
    return out


def test_play_again_starts_the_game_afresh(chromium, server, board, tones):
    """A game whose second round was quicker ends; Play again, from the keyboard,
    brings the instruction screen back in the same page (no new document) with
    the game's keyboard, the page's words gone and the listeners a fresh page
    has; Enter then shows three colours at a second each again, heard from one
    running audio context, the last game's closed."""
    p = H.PagePlayer(chromium, board)
    p.open(server.url())
    p.wait_instructions()
    chromium.js(_CONTEXTS)
    chromium.js('(window.__sameDocument = true)')
    first = listening(chromium)
    demo = p.watch_demonstration(3, since=p.key('Return'))
    for i, c in enumerate(demo.colours):
        p.enter_colour(c, last=i == 2)
    t, _ = chromium.wait_text(*H.CORRECT, 5)
    assert t is not None, 'round 1 was not cleared'
    demo = p.watch_demonstration(4, score=1, since=t)
    assert abs(demo.per - 0.975) < 0.05, 'round 2 showed %.0f ms a colour' % (demo.per * 1000)
    p.key('Escape')
    assert has_ended(chromium), 'Escape did not end the game: %r' % chromium.text()
    assert chromium.js('document.activeElement.id') == 'again', 'the end note\'s button does not have the focus'
    chromium.sound()  # what the first game played, set aside

    again = p.key('Return')
    t, _ = p.wait_frame(board.shows_instructions, 10, again)
    assert chromium.js('window.__sameDocument === true'), 'Play again loaded the page again'
    assert t is not None, 'Play again did not bring the instruction screen back'
    # The end note goes a moment after the new game shows (page/status.js).
    state = '[document.activeElement.id, document.getElementById("ended").hidden, ' \
        'document.getElementById("words").children.length, document.getElementById("best").hidden, ' \
        'document.getElementById("loading").hidden, document.getElementById("stage").classList.contains("over")]'
    fresh = ['canvas', True, 0, True, True, False]
    assert H.wait_until(lambda: chromium.js(state) == fresh, 1, 0.02), \
        'after Play again [focus, end note hidden, words, best hidden, loading hidden, greyed] are %s' % (
            chromium.js(state))
    time.sleep(0.5)
    assert listening(chromium) == first, 'the page listens to %s, at its load to %s' % (listening(chromium), first)

    enter = p.key('Return')
    demo = p.watch_demonstration(None, since=enter)
    assert H.text_at(demo.first_frame, *H.score_text(0)), 'the new game does not start at a score of 0'
    seq, per, _ = demo.decode(3)
    assert abs(per - 1.0) < 0.05, 'the new game showed %.0f ms a colour, not about 1000' % (per * 1000)
    states = chromium.js('window.__contexts.map(function (c) { return c.state; })')
    assert sorted(states) == ['closed', 'running'], 'the audio contexts made are %s' % states
    sound = chromium.sound()
    segs, joins = sound.join_dropouts(sound.segments(tones), chromium.dropouts())
    assert [c for c, _, _, _ in segs] == seq, 'after Play again heard %s, the canvas showed %s' % (
        [H.NAMES[c] for c, _, _, _ in segs], [H.NAMES[c] for c in seq])
