"""Steps of a call as the caller takes them, shared by the test groups."""
import cards
import harness

ENTER_PROMPT = "Press [ENTER] to continue..."
MENU_PROMPT = "of your choice: "
SCORE_QUESTION = "Do you wish to see the score's (Y) / N : "
PLAY_AGAIN = "WISH TO PLAY AGAIN? ("
LEGEND_LAST = "TO MOVE A CARD TO EMPTY SPACE"
CLOSING = "Closing the Door and Returning to "

# Fixed start times for calls whose deck must be known: the game seeds its
# shuffle from the seconds since midnight.
SEED_TIMES = ["10:00:00", "10:11:07", "11:23:41", "12:34:56", "13:02:19", "14:45:03",
              "15:16:38", "16:27:50", "17:08:12", "18:39:24", "19:51:36", "20:12:48"]
FAKE_DAY = "2024-05-14"
FAKE_DATE = "05-14-2024"


def fake_start(time_of_day, rate=None):
    stamp = "@%s %s" % (FAKE_DAY, time_of_day)
    return stamp + (" x%s" % rate if rate else "")


def frozen_clock(time_of_day):
    """faketime's stamp and environment for a wall clock that stands at this
    time for the whole call, while the monotonic clock (the door's waits,
    timers and time limits) runs. The game seeds its shuffle from the second
    of the day it starts in: on a running fake clock a slow start-up (a
    loaded machine, the sanitizers) starts in the next second and deals
    another deck."""
    return "%s %s" % (FAKE_DAY, time_of_day), {"FAKETIME_DONT_FAKE_MONOTONIC": "1"}


def to_menu(caller, new_player=False):
    """Title, the new-player screen (when new) and statistics, to the menu."""
    caller.expect(ENTER_PROMPT)
    caller.send("\r")
    if new_player:
        caller.expect("Your name was not found in the data")
        caller.expect(ENTER_PROMPT)
        caller.send("\r")
    caller.expect("YOUR GAME STATISTICS")
    caller.expect(ENTER_PROMPT)
    caller.send("\r")
    caller.expect(MENU_PROMPT)


def start_game(caller):
    """Menu choice 1, to the first move prompt."""
    caller.send("1")
    caller.expect("SHUFFLING THE CARDS!")
    caller.expect(LEGEND_LAST)
    caller.wait_for(lambda c: all(len(col) == 1 for col in cards.read_columns(c.screen())),
                    what="the opening deal")


def to_score_question(caller):
    """Ends the game with D, declines another and waits for the score question."""
    caller.send("D")
    caller.expect(PLAY_AGAIN)
    caller.send("N")
    caller.expect(SCORE_QUESTION)


def deal(caller, expected_left):
    caller.send("\r")
    caller.wait_for(lambda c: cards.cards_left(c.screen()) == expected_left,
                    what="%d cards left" % expected_left)


def learn_deck(test, time_of_day):
    """The deck every call started at this (frozen) fake time deals: one whole
    call that deals every card, in a scratch working directory."""
    work = harness.WorkDir()
    test.addCleanup(work.cleanup)
    work.write("DOOR.SYS", harness.door_sys(name="Deck Reader"))
    stamp, env = frozen_clock(time_of_day)
    call = harness.Call(test, work, ["DOOR.SYS"], faketime=stamp, env=env)
    c = call.caller
    to_menu(c, new_player=True)
    start_game(c)
    for left in range(44, -1, -4):
        deal(c, left)
    columns = cards.read_columns(c.screen())
    test.assertEqual([len(col) for col in columns], [13] * 4)
    to_score_question(c)
    c.send("N")
    test.assertEqual(call.wait(), 0)
    return [columns[i % 4][i // 4] for i in range(52)]


def removable_column(caller):
    """A column whose top card may be removed now, or None."""
    columns = cards.read_columns(caller.screen())
    for c in range(4):
        if cards.removable(columns, c):
            return c
    return None


def remove_some(caller, selected=0, wanted=2):
    """Deals until cards can be removed and removes up to `wanted` of them;
    returns (removed, selected column)."""
    removed = 0
    left = 48
    while removed < wanted and left > 0:
        c = removable_column(caller)
        if c is None:
            columns = cards.read_columns(caller.screen())
            if any(not col for col in columns) and any(len(col) >= 2 for col in columns):
                src = max(range(4), key=lambda i: len(columns[i]))
                while selected != src:
                    caller.send("6")
                    selected = (selected + 1) % 4
                caller.send("8")
                caller.wait_for(lambda cl: any(cards.read_columns(cl.screen())[i] for i in
                                               range(4) if not columns[i]),
                                what="a card moved up")
                continue
            left -= 4
            deal(caller, left)
            continue
        while selected != c:
            caller.send("6")
            selected = (selected + 1) % 4
        before = sum(map(len, cards.read_columns(caller.screen())))
        caller.send(" ")
        caller.wait_for(lambda cl: sum(map(len, cards.read_columns(cl.screen()))) == before - 1,
                        what="a card removed")
        removed += 1
    return removed, selected
