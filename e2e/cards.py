"""The card table as the caller sees it, and a planner that finds the keys
that end a game with the bonus once the order of the deck is known.

A card's top line sits at row 3 + slot, column 44 + 8 * (column - 1): the
face, blanks and the suit in five characters. Each card covers the lower two
rows of the one below it, so the rows from 4 down show the top line of every
card of a column, and the first row that does not is the top card's middle.
"""

SUITS = {"\u2660": "S", "\u2666": "D", "\u2665": "H", "*": "C",
         # as AnsiScreen decodes the control bytes 6, 4 and 3
         "\x06": "S", "\x04": "D", "\x03": "H"}
FACES = {"A": 14, "K": 13, "Q": 12, "J": 11}
FACE_CHARS = set("23456789AKQJ1")


def parse_top_line(text):
    """(rank, suit) from a card's top line, or None."""
    if len(text) < 5 or text[0] not in FACE_CHARS:
        return None
    suit = SUITS.get(text[4])
    if suit is None:
        return None
    face = text[:2] if text.startswith("10") else text[0]
    rank = FACES.get(face)
    if rank is None:
        try:
            rank = int(face)
        except ValueError:
            return None
    return (rank, suit)


def read_columns(screen):
    """The four columns, bottom card first, read off an AnsiScreen."""
    columns = []
    for c in range(4):
        col = 44 + 8 * c
        cards = []
        for slot in range(1, 14):
            card = parse_top_line(screen.line(3 + slot, col, 5))
            if card is None:
                break
            cards.append(card)
        columns.append(cards)
    return columns


def cards_left(screen):
    text = screen.line(13, 32, 3).strip()
    return int(text) if text.isdigit() else None


def removable(columns, c):
    """True when column c's top card may be removed."""
    if not columns[c]:
        return False
    rank, suit = columns[c][-1]
    for d in range(4):
        if d != c and columns[d] and columns[d][-1][1] == suit and columns[d][-1][0] > rank:
            return True
    return False


def plan_bonus(deck, limit=300000):
    """Moves from the opening deal to a board of one card in every column
    after at least one more deal, or None. `deck` is the 52 cards in deal
    order. A move is ("remove", c), ("up", c) or ("deal",)."""
    start = (tuple((deck[c],) for c in range(4)), 4)
    seen = set()
    stack = [(start, [])]
    while stack and len(seen) < limit:
        (cols, dealt), moves = stack.pop()
        key = (cols, dealt)
        if key in seen:
            continue
        seen.add(key)
        if dealt > 4 and all(len(col) == 1 for col in cols):
            return moves
        nexts = []
        lists = [list(col) for col in cols]
        empty = [i for i in range(4) if not cols[i]]
        # Deal last (pushed first), so removals are tried first.
        blocked = bool(empty) and any(len(col) >= 2 for col in cols)
        if not blocked and dealt < 52:
            new = tuple(cols[i] + (deck[dealt + i],) for i in range(4))
            nexts.append(((new, dealt + 4), moves + [("deal",)]))
        if empty:
            for c in range(4):
                if len(cols[c]) >= 2:
                    new = [list(col) for col in cols]
                    new[empty[0]] = [new[c].pop()]
                    nexts.append(((tuple(map(tuple, new)), dealt), moves + [("up", c)]))
        for c in range(4):
            if removable(lists, c):
                new = [list(col) for col in cols]
                new[c].pop()
                nexts.append(((tuple(map(tuple, new)), dealt), moves + [("remove", c)]))
        stack.extend(nexts)
    return None


def keys_for(moves):
    """The keys for a plan; the marker starts on column 1."""
    keys = []
    selected = 0
    for move in moves:
        if move[0] == "deal":
            keys.append("\r")
            continue
        c = move[1]
        while selected != c:
            keys.append("6")
            selected = (selected + 1) % 4
        keys.append(" " if move[0] == "remove" else "8")
    return keys
