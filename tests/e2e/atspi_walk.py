"""Walks the accessible tree of the running Kestrelon through AT-SPI, as a
screen reader sees it, and prints every control that takes focus and shows
but has no name, one per line, under the window that holds it."""
import sys

import pyatspi


def kestrelon():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name.lower().startswith("kestrelon"):
            return app
    return None


def walk(node, window, out, depth=0):
    """Adds (window, role, name) for every control that takes focus and shows."""
    if node is None or depth > 60:
        return
    states = node.getState()
    if node.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW):
        window = node.name or window
    if states.contains(pyatspi.STATE_FOCUSABLE) and states.contains(pyatspi.STATE_SHOWING):
        out.append((window, node.getRoleName(), node.name.strip()))
    for child in node:
        walk(child, window, out, depth + 1)


def main():
    app = kestrelon()
    if app is None:
        print("no Kestrelon on the accessibility bus", file=sys.stderr)
        return 2
    windows = [child.name for child in app if child is not None]
    wanted = sys.argv[1:]
    missing = [w for w in wanted if w not in windows]
    if missing:
        print("not shown: " + ", ".join(missing) + "; shown: " + ", ".join(windows),
              file=sys.stderr)
        return 2
    controls = []
    walk(app, app.name, controls)
    walked = [c for c in controls if c[0] in wanted]
    unnamed = [c for c in walked if not c[2]]
    for window, role, _ in unnamed:
        print(f"{window}: {role}")
    print(f"{len(walked)} controls that take focus walked, {len(unnamed)} without a name",
          file=sys.stderr)
    # A window whose controls are not on the bus yet is walked again.
    return 1 if unnamed or not walked else 0


sys.exit(main())
