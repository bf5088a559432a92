#!/usr/bin/python3
"""Prints the application menu that a desktop builds from the XDG folders of the environment
(XDG_DATA_HOME, XDG_DATA_DIRS, XDG_CONFIG_HOME, XDG_CONFIG_DIRS), merged the way freedesktop
desktops merge menus: one line per entry, "<submenu>/<entry name>: <Exec>", in menu order.
The base menu is the file given as the only argument; it merges the default merge folders."""
import sys

import xdg.Menu


def walk(menu, path):
    for entry in menu.getEntries():
        if isinstance(entry, xdg.Menu.Menu):
            walk(entry, path + [entry.getName()])
        elif isinstance(entry, xdg.Menu.MenuEntry):
            desktop = entry.DesktopEntry
            print("/".join(path + [desktop.getName()]) + ": " + desktop.getExec())


walk(xdg.Menu.parse(sys.argv[1]), [])
