#!/usr/bin/python3
"""Answers org.freedesktop.FileManager1.ShowItems on the session bus, as a desktop's file manager
would, and writes each URI it was asked to show to the file given, one a line.
Usage: file_manager_standin.py RECEIVED.txt"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

received = sys.argv[1]


class FileManager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.FileManager1", in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup_id):
        with open(received, "a", encoding="utf-8") as out:
            for uri in uris:
                out.write(str(uri) + "\n")

    @dbus.service.method("org.freedesktop.FileManager1", in_signature="ass", out_signature="")
    def ShowFolders(self, uris, startup_id):
        self.ShowItems(uris, startup_id)


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName("org.freedesktop.FileManager1", bus)
FileManager(bus, "/org/freedesktop/FileManager1")
GLib.MainLoop().run()
