#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Reads an application's whole accessible tree over AT-SPI, as a screen reader would.

usage: atspi_walk.py --pid PID [--timeout SECONDS]

Finds the application with the given process id on the accessibility bus, walks every object
below it and prints one JSON document on standard output: a list of objects, each with its
path of child indexes, AT-SPI role name, name, description, states, object attributes and,
where the object has the text interface, everything that interface hands out (the whole text,
the text read character by character, word by word and line by line, the selections and the
text attributes). A test then looks for what must, or must not, be there.

Exits 0 with the document, or 1 with one line on standard error saying why it could not read
the tree (no accessibility bus, application not found, object limit reached).
"""

import argparse
import faulthandler
import json
import sys
import time

MAX_OBJECTS = 20000


def fail(reason):
    print("atspi_walk: " + reason, file=sys.stderr)
    sys.exit(1)


try:
    import pyatspi
except ImportError as error:  # pragma: no cover - depends on the machine
    fail("cannot import pyatspi (Debian package python3-pyatspi): %s" % error)


def safe(call, default=None):
    try:
        return call()
    except Exception:  # an object may vanish or refuse a call while it is read
        return default


def read_text(obj):
    try:
        text = obj.queryText()
    except NotImplementedError:
        return None
    except Exception as error:
        return {"error": str(error)}
    count = safe(lambda: text.characterCount, 0) or 0
    result = {
        "characterCount": count,
        "text": safe(lambda: text.getText(0, -1), ""),
        "caretOffset": safe(lambda: text.caretOffset, -1),
        "defaultAttributes": safe(lambda: text.getDefaultAttributes(), ""),
    }
    # Every way of reading by units: each can be implemented on its own, and each can leak.
    boundaries = {
        "chars": pyatspi.TEXT_BOUNDARY_CHAR,
        "words": pyatspi.TEXT_BOUNDARY_WORD_START,
        "lines": pyatspi.TEXT_BOUNDARY_LINE_START,
        "sentences": pyatspi.TEXT_BOUNDARY_SENTENCE_START,
    }
    limit = min(count, 4096)
    for key, boundary in boundaries.items():
        pieces = []
        offset = 0
        # Not at the end itself: Qt 6.4 loops for ever when asked for the word there.
        while offset < limit:
            piece = safe(lambda: text.getTextAtOffset(offset, boundary))
            if piece and piece[0]:
                pieces.append(piece[0])
            # Step past the unit just read; a unit that does not move on is read once.
            offset = max(offset + 1, piece[2] if piece else 0)
        result[key] = pieces
    result["attributeRuns"] = [
        safe(lambda: text.getAttributes(offset), ["", 0, 0])[0] for offset in range(limit)
    ]
    selections = []
    for index in range(safe(lambda: text.getNSelections(), 0) or 0):
        start, end = safe(lambda: text.getSelection(index), (0, 0))
        selections.append(safe(lambda: text.getText(start, end), ""))
    result["selections"] = selections
    return result


def read_value(obj):
    try:
        value = obj.queryValue()
    except NotImplementedError:
        return None
    except Exception as error:
        return {"error": str(error)}
    return {
        "current": safe(lambda: value.currentValue),
        "minimum": safe(lambda: value.minimumValue),
        "maximum": safe(lambda: value.maximumValue),
        "text": safe(lambda: value.text if hasattr(value, "text") else None),
    }


def read_actions(obj):
    try:
        action = obj.queryAction()
    except NotImplementedError:
        return None
    except Exception:
        return None
    return [safe(lambda: action.getName(i), "") for i in range(safe(lambda: action.nActions, 0))]


def describe(obj, path):
    states = safe(lambda: obj.getState().getStates(), []) or []
    return {
        "path": path,
        "role": safe(lambda: obj.getRoleName(), ""),
        "name": safe(lambda: obj.name, "") or "",
        "description": safe(lambda: obj.description, "") or "",
        "states": sorted(pyatspi.stateToString(s) for s in states),
        "attributes": safe(lambda: list(obj.getAttributes()), []) or [],
        "childCount": safe(lambda: obj.childCount, 0) or 0,
        "text": read_text(obj),
        "value": read_value(obj),
        "actions": read_actions(obj),
    }


def find_application(pid, timeout):
    deadline = time.monotonic() + timeout
    while True:
        desktop = safe(lambda: pyatspi.Registry.getDesktop(0))
        if desktop is not None:
            for index in range(safe(lambda: desktop.childCount, 0) or 0):
                app = safe(lambda: desktop.getChildAtIndex(index))
                if app is not None and safe(lambda: app.get_process_id()) == pid:
                    return app
        if time.monotonic() > deadline:
            return None
        time.sleep(0.2)


def walk(app):
    nodes = []
    seen = set()
    stack = [(app, [])]
    while stack:
        obj, path = stack.pop()
        if len(nodes) >= MAX_OBJECTS:
            fail("more than %d accessible objects; the tree probably loops" % MAX_OBJECTS)
        key = safe(lambda: (obj.get_bus_name(), obj.path))
        if key is not None:
            if key in seen:
                continue
            seen.add(key)
        node = describe(obj, path)
        nodes.append(node)
        children = []
        for index in range(node["childCount"]):
            child = safe(lambda: obj.getChildAtIndex(index))
            if child is not None:
                children.append((child, path + [index]))
        stack.extend(reversed(children))
    return nodes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--timeout", type=float, default=10.0,
                        help="seconds to wait for the application to appear on the bus")
    parser.add_argument("--deadline", type=float, default=90.0,
                        help="seconds after which the walk gives up, printing where it hung")
    args = parser.parse_args()
    # A call the application never answers would otherwise hold the test until its own timeout.
    faulthandler.dump_traceback_later(args.deadline, exit=True)

    app = find_application(args.pid, args.timeout)
    if app is None:
        fail("no application with process id %d on the accessibility bus after %g s"
             % (args.pid, args.timeout))
    json.dump(walk(app), sys.stdout)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
