#!/usr/bin/python3
"""End-to-end test of the real vellumark executable on an X server.

It starts Xvfb, a window manager and the program on the xcb platform, then
works it from outside as a person would: xdotool presses keys, clicks and
drags; window titles (xdotool) and the accessibility bus (AT-SPI) tell what
the windows show. Expected values are read from the sample files here with
struct, never through the program's own code.

Run it under dbus-run-session (the accessibility bus needs a session bus):
    dbus-run-session -- e2e_desktop.py --exe build/app/vellumark \
        --drag-source build/tests/vellumark_drag_source --data tests/data --work /tmp/e2e
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import time

import pyatspi


class Failure(Exception):
    pass


CHECKS = []


def check(what, actual, expected):
    """Records one comparison; the run fails at its end if any differed."""
    ok = actual == expected
    CHECKS.append(ok)
    print(("ok   " if ok else "FAIL ") + what + (": %r" % (actual,) if ok else ": got %r, expected %r" % (actual, expected)),
          flush=True)


def wait_for(what, probe, timeout=15.0, interval=0.1):
    """Polls probe until it returns something true; bounded."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = probe()
        except (Failure, RuntimeError, LookupError, AttributeError, subprocess.SubprocessError):
            value = None
        except Exception as e:  # AT-SPI raises its own GLib errors while windows come and go
            if "GError" not in type(e).__name__ and "DBus" not in str(e):
                raise
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


def xdotool(*args, timeout=10):
    r = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise Failure("xdotool %s: %s" % (" ".join(map(str, args)), r.stderr.strip()))
    return r.stdout.strip()


# ---------------------------------------------------------------- the sample files

def pe_facts(data):
    """The few header values the test compares, read with struct."""
    lfanew = struct.unpack_from("<i", data, 0x3C)[0]
    machine, nsections = struct.unpack_from("<HH", data, lfanew + 4)
    opt = lfanew + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    x64 = magic == 0x20B
    image_base = struct.unpack_from("<Q", data, opt + 24)[0] if x64 else struct.unpack_from("<I", data, opt + 28)[0]
    dirs = opt + (112 if x64 else 96)
    directory = [struct.unpack_from("<II", data, dirs + 8 * i) for i in range(16)]
    sections = []
    table = lfanew + (264 if x64 else 248)
    for i in range(nsections):
        name, vsize, va, rawsize, rawptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
        sections.append((name.rstrip(b"\0").decode("latin-1"), vsize, va, rawsize, rawptr))
    return dict(lfanew=lfanew, machine=machine, nsections=nsections, x64=x64, image_base=image_base,
                directory=directory, sections=sections, dirs_at=dirs, data=bytes(data))


def with_certificate_table(src, dst):
    """A copy of src with a certificate table appended and entry 4 pointing at
    it: the shape of a signed file, enough for the summary and the security view."""
    data = bytearray(open(src, "rb").read())
    facts = pe_facts(data)
    data += b"\0" * (-len(data) % 8)
    body = b"vellumark end-to-end test certificate table".ljust(56, b".")
    cert = struct.pack("<IHH", 8 + len(body), 0x0200, 0x0002) + body
    struct.pack_into("<II", data, facts["dirs_at"] + 8 * 4, len(data), len(cert))
    data += cert
    open(dst, "wb").write(data)


# ---------------------------------------------------------------- X server, window manager

class Session:
    def __init__(self, work):
        self.work = work
        self.procs = []
        self.env = dict(os.environ)

    def start(self, cmd, log, **kw):
        p = subprocess.Popen(cmd, stdout=open(os.path.join(self.work, log), "w"), stderr=subprocess.STDOUT,
                             env=self.env, **kw)
        self.procs.append(p)
        return p

    def start_display(self, width=1600, height=1200):
        read, write = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % (width, height), "-nolisten", "tcp"],
                   "xvfb.log", pass_fds=(write,))
        os.close(write)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline:
                raise Failure("Xvfb did not start")
            chunk = os.read(read, 16)
            if not chunk:
                raise Failure("Xvfb exited")
            number += chunk
        os.close(read)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        self.start(["openbox", "--sm-disable"], "openbox.log")
        wait_for("the window manager",
                 lambda: "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                       capture_output=True, text=True).stdout, timeout=15)

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()


# ---------------------------------------------------------------- reading windows through AT-SPI

def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name.lower() == "vellumark":
            return app
    raise LookupError("vellumark is not on the accessibility bus")


def window(title):
    """The program's top-level window captioned exactly title."""
    return wait_for("window %r on the accessibility bus" % title,
                    lambda: next((w for w in application() if w is not None and w.name == title), None))


def window_id(title):
    """The X window captioned exactly title, once it is mapped."""
    pattern = "^" + re.escape(title) + "$"
    return wait_for("window %r" % title, lambda: xdotool("search", "--onlyvisible", "--name", pattern).split()[0],
                    timeout=15)


def find(root, predicate, what):
    def walk(node, depth):
        if node is None or depth > 25:
            return None
        if predicate(node):
            return node
        for i in range(node.childCount):
            hit = walk(node.getChildAtIndex(i), depth + 1)
            if hit is not None:
                return hit
        return None
    return wait_for(what, lambda: walk(root, 0), timeout=10)


def control(root, object_name):
    """A control by its object name, which every control carries as its accessible description
    (a label that shows a value says what it is after the name: "Label5: ...")."""
    return find(root, lambda n: n.description == object_name or n.description.startswith(object_name + ": "),
                object_name)


def text_of(node):
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except NotImplementedError:
        return node.name


def text_of_control(root, object_name):
    return text_of(control(root, object_name))


def rows_of(listing):
    """The texts of a list's rows (a listing, or the first cell of each table row)."""
    try:
        table = listing.queryTable()
        return [table.getAccessibleAt(r, 0).name for r in range(table.nRows)]
    except NotImplementedError:
        return [listing.getChildAtIndex(i).name for i in range(listing.childCount)]


def table_row(listing, row):
    table = listing.queryTable()
    return [table.getAccessibleAt(row, c).name for c in range(table.nColumns)]


def program_windows():
    """The program's X windows on the screen, popups included."""
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "vellumark"], capture_output=True, text=True,
                       timeout=10)
    return set(r.stdout.split())


def popup(press):
    """Presses keys that open a popup menu and waits until one more window is on the screen."""
    before = program_windows()
    press()
    wait_for("a popup menu", lambda: program_windows() - before)


def selected_rows(listing):
    table = listing.queryTable()
    return [table.getAccessibleAt(r, 0).name for r in table.getSelectedRows()]


# ---------------------------------------------------------------- acting as a person

# The accessibility bus gives positions in the program's logical pixels;
# QT_SCALE_FACTOR multiplies them on the screen.
SCALE = 1


def centre(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (box.x + box.width // 2) * SCALE, (box.y + box.height // 2) * SCALE


def click(node):
    x, y = centre(node)
    # No --sync: it waits for ever when the pointer is already there.
    xdotool("mousemove", x, y)
    xdotool("click", 1)


def activate(title):
    wid = window_id(title)
    xdotool("windowactivate", "--sync", wid)
    return wid


def keys(*names):
    xdotool("key", "--clearmodifiers", "--delay", 30, *names)


def type_text(text):
    xdotool("type", "--delay", 15, text)


def close(title):
    """Alt+F4 on the window, then waits until it is gone."""
    activate(title)
    keys("alt+F4")
    wait_for("window %r to close" % title,
             lambda: not subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(title) + "$"],
                                        capture_output=True, text=True).stdout.strip(), timeout=10)


def clipboard():
    return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True,
                          timeout=5).stdout


def drag(source_title, target):
    """Presses in the drag source's window and lets go over the target, moving in steps."""
    src = window_id(source_title)
    geo = xdotool("getwindowgeometry", "--shell", src)
    g = dict(line.split("=") for line in geo.splitlines())
    sx, sy = int(g["X"]) + int(g["WIDTH"]) // 2, int(g["Y"]) + int(g["HEIGHT"]) // 2
    tx, ty = target
    xdotool("mousemove", sx, sy)
    xdotool("mousedown", 1)
    steps = 12
    for i in range(1, steps + 1):
        xdotool("mousemove", sx + (tx - sx) * i // steps, sy + (ty - sy) * i // steps)
        time.sleep(0.05)
    # XDND: the target answers each position before the drop.
    for dx in (1, 0):
        xdotool("mousemove", tx + dx, ty)
        time.sleep(0.15)
    xdotool("mouseup", 1)


# ---------------------------------------------------------------- the test itself

MAIN = "Vellumark(2.1)"


def summary(main):
    return [text_of_control(main, n) for n in ("Label5", "Label6", "Label7")]


def open_by_dialog(main, path):
    click(control(main, "SpeedButton1"))
    # The open-file dialog takes the keyboard focus in its file name field.
    wait_for("the open-file dialog", lambda: xdotool("getactivewindow") != window_id(MAIN), timeout=10)
    type_text(path)
    keys("Return")
    wait_for("the loaded path", lambda: text_of_control(main, "Edit1") == path, timeout=10)


def launch(main, button, title):
    # Every window opens centred, over the main window: bring it forward first.
    activate(MAIN)
    click(control(main, button))
    window_id(title)
    return window(title)


def expected_offset(facts, rva):
    for name, vsize, va, rawsize, rawptr in facts["sections"]:
        if vsize and va and rawsize and rawptr and va <= rva < va + vsize:
            return name, rva - va + rawptr
    raise Failure("no section holds RVA %X" % rva)


def hex8(v):
    return "%08X" % v


def check_views(main, path, facts, opened):
    # DOS header.
    title = "DOS头__" + path
    dos = launch(main, "Btn_DOS", title)
    opened.append(title)
    check("DOS e_magic", text_of_control(dos, "Edit_e_magic"), "5A4D")
    check("DOS e_lfanew", text_of_control(dos, "Edit_e_lfanew"), "%04X" % facts["lfanew"])

    # NT headers.
    title = "NT映像头__" + path
    pe = launch(main, "Btn_PE", title)
    opened.append(title)
    check("PE Signature", text_of_control(pe, "Edit_Signature"), "00004550")
    check("PE Machine", text_of_control(pe, "Edit_Machine"), "%04X" % facts["machine"])
    check("PE NumberOfSections", text_of_control(pe, "Edit_NumberOfSections"), "%04X" % facts["nsections"])
    check("PE ImageBase", text_of_control(pe, "Edit_ImageBase"), "%08X" % facts["image_base"])

    # Section table, and its keyboard: the menu key opens the menu, Ctrl+C copies the row.
    title = "节表信息__" + path
    sec = launch(main, "Btn_SECTION", title)
    opened.append(title)
    listing = control(sec, "ListView1")
    check("section rows", rows_of(listing), [s[0] for s in facts["sections"]])
    first = facts["sections"][0]
    check("first section row", table_row(listing, 0)[:5],
          [first[0], hex8(first[2]), hex8(first[1]), hex8(first[4]), hex8(first[3])])
    activate(title)
    click(listing.queryTable().getAccessibleAt(0, 0))
    keys("Down", "ctrl+c")
    second = facts["sections"][1]
    copied = wait_for("the copied row", lambda: clipboard().startswith(second[0] + "\t") and clipboard())
    check("Ctrl+C copies the row tab-separated", copied.split("\t")[:3], [second[0], hex8(second[2]), hex8(second[1])])
    popup(lambda: keys("Menu"))
    keys("Down", "Return")
    window_id("块属性")
    close("块属性")
    activate(title)
    popup(lambda: keys("shift+F10"))
    keys("Down", "Return")
    window_id("块属性")
    close("块属性")
    # The first row's raw data in the hex view, by its keys; the status line
    # says where the cursor is.
    activate(title)
    click(listing.queryTable().getAccessibleAt(0, 0))
    keys("ctrl+shift+h")
    window_id("十六进制视图")
    hexw = window("十六进制视图")
    status = wait_for("the hex view's status", lambda: text_of_control(hexw, "Label_Status"))
    check("hex view status", status.split("  ")[:2], ["偏移 " + hex8(first[4]), "RVA " + hex8(first[2])])
    close("十六进制视图")

    # Address calculator: an RVA in the first section with raw data.
    title = "地址计算__" + path
    addr = launch(main, "Btn_Addr", title)
    opened.append(title)
    rva = next(s[2] for s in facts["sections"] if s[1] and s[3] and s[4]) + 0x10
    name, offset = expected_offset(facts, rva)
    activate(title)
    click(control(addr, "LabeledEdit_RVA"))
    type_text("%x" % rva)
    click(control(addr, "Btn_RVA"))
    check("calculator offset", wait_for("the offset", lambda: text_of_control(addr, "LabeledEdit_Offset")), hex8(offset))
    check("calculator section", text_of_control(addr, "LabeledEdit1"), name)
    check("calculator RVA rewritten", text_of_control(addr, "LabeledEdit_RVA"), hex8(rva))

    # Data directories, and every view behind them.
    title = "数据目录表__" + path
    dirs = launch(main, "Btn_DIRCTORY", title)
    opened.append(title)
    for edit, entry in (("Edit_EXPORT", 0), ("Edit_IMPORT", 1), ("Edit_SECURITY", 4), ("Edit_BASERELOC", 5)):
        check("directory " + edit, text_of_control(dirs, edit), hex8(facts["directory"][entry][0]))
    check("directory Edit_IMPORT_SIZE", text_of_control(dirs, "Edit_IMPORT_SIZE"), hex8(facts["directory"][1][1]))
    for button, caption, check_view in DIRECTORY_VIEWS:
        activate(title)
        click(control(dirs, button))
        window_id(caption)
        view = window(caption)
        if check_view:
            check_view(view, facts)
        close(caption)

    # About.
    activate(MAIN)
    click(control(main, "Btn_About"))
    window_id("About")
    opened.append("About")


def check_export(view, facts):
    check("export Dll Name", text_of_control(view, "LabeledEdit_DllName"), "hello64.dll")
    check("export list", [line.split()[-1] for line in rows_of(control(view, "Memo1"))], ["vellumark_probe"])


def name_at(facts, rva):
    """The zero-terminated name stored at an RVA of the sample file."""
    offset = expected_offset(facts, rva)[1]
    data = facts["data"]
    return data[offset:data.index(b"\0", offset)].decode("latin-1")


def check_import(view, facts):
    descriptor = expected_offset(facts, facts["directory"][1][0])[1]
    first_module = name_at(facts, struct.unpack_from("<I", facts["data"], descriptor + 12)[0])
    check("import first module", control(view, "ComboBoxEx1").name, first_module)
    memo = control(view, "Memo1")
    lines = rows_of(memo)
    check("import list header", lines[0].split(), ["RVA", "Hint", "Function"])
    # Ctrl+F in the listing finds a function; F3 and Shift+F3 move between matches.
    wanted = next(l for l in lines[1:] if "Tick" in l)
    activate("导入表")
    click(memo.getChildAtIndex(0))
    keys("ctrl+f")
    type_text("tick")
    check("find selects the line", wait_for("a found line", lambda: selected_rows(memo)), [wanted])
    keys("Escape", "Home", "F3")
    check("F3 finds it again", wait_for("a found line", lambda: selected_rows(memo)), [wanted])


# The views behind the data directory buttons: button, caption, value check.
# The base relocation and certificate views are checked by caption until
# they show their listings.
REL_TYPES = {0: "   (0)   IMAGE_REL_BASED_ABSOLUTE", 3: "   (3)    IMAGE_REL_BASED_HIGHLOW",
             10: "   (10)    IMAGE_REL_BASED_DIR64"}


def check_relocations(view, facts):
    block = expected_offset(facts, facts["directory"][5][0])[1]
    page, _ = struct.unpack_from("<II", facts["data"], block)
    entry = struct.unpack_from("<H", facts["data"], block + 8)[0]
    lines = rows_of(control(view, "Memo1"))
    check("relocation heading", lines[0], "VirtualAddress:       SizeOfBlock:")
    check("first relocation", lines[1], "%08X              %s" % (page + (entry & 0xFFF), REL_TYPES.get(entry >> 12, "*")))


def check_certificate(view, facts):
    offset, size = facts["directory"][4]
    table = facts["data"][offset:offset + 16]
    first = "00000000: " + "".join("%02X " % b for b in table) + " ; " + \
        "".join(chr(b) if 32 <= b <= 127 else "." for b in table)
    lines = rows_of(control(view, "Memo1"))
    check("certificate dump first line", lines[0], first)
    check("certificate dump lines", len(lines), size // 16 + 1)


DIRECTORY_VIEWS = [
    ("Btn_EXPORT", "导出表", check_export),
    ("Btn_IMPORT", "导入表", check_import),
    ("Btn_BASERELOC", "重定位表", check_relocations),
    ("Btn_SECURITY", "数字签名", check_certificate),
]


def check_file_argument(session, exe, work, name, kind):
    """Starts the program as a terminal or a file manager does, with a file
    named relative to the working directory, and reads the summary back
    (kind: the file type the summary gives it)."""
    path = os.path.join(work, name)
    facts = pe_facts(open(path, "rb").read())
    program = session.start([exe, name], "vellumark_argument.log", cwd=work)
    main_window = window(MAIN)
    wait_for("the file named on the command line", lambda: text_of_control(main_window, "Edit1") == path, timeout=10)
    signed = "该文件有数字签名" if facts["directory"][4][0] else "该文件无数字签名"
    check("summary of the file named on the command line", summary(main_window),
          ["该文件的运行平台为：%s ,文件类型为：%s" % ("x64" if facts["x64"] else "x86", kind),
           "该文件的有 %d 个节" % facts["nsections"], signed])
    close(MAIN)
    check("exit status after a file argument", program.wait(10), 0)
# ---------------------------------------------------------------- the views the rows open

def rva_offset(facts, rva):
    """The loader's rule: the header region maps as it is, then the sections' raw data."""
    if rva < struct.unpack_from("<I", facts["data"], facts["lfanew"] + 24 + 60)[0]:
        return rva
    for name, vsize, va, rawsize, rawptr in facts["sections"]:
        if va <= rva < va + vsize and rva - va < rawsize:
            return rva - va + rawptr
    raise Failure("no file offset for RVA %X" % rva)


def with_bound_and_clr(src, dst):
    """A copy of src with a bound import table and a CLR header (with its
    metadata root) written into the zero bytes behind its section table,
    where linkers put bound imports."""
    data = bytearray(open(src, "rb").read())
    facts = pe_facts(data)
    at = facts["lfanew"] + (264 if facts["x64"] else 248) + 40 * facts["nsections"]
    at += -at % 16
    if any(data[at:at + 160]):
        raise Failure("no room behind the section table of " + src)
    bound = at
    struct.pack_into("<IHH", data, bound, 0x5F5E1000, 16, 0)
    data[bound + 16:bound + 27] = b"USER32.dll\0"
    cor = bound + 32
    meta = cor + 72
    version = b"v4.0.30319\0\0"
    root = b"BSJB" + struct.pack("<HHII", 1, 1, 0, len(version)) + version + struct.pack("<HH", 0, 1) + \
        struct.pack("<II", 0x6C, 0x10) + b"#~\0\0"
    data[meta:meta + len(root)] = root
    struct.pack_into("<IHHIIII", data, cor, 72, 2, 5, meta, len(root), 1, 0x06000001)
    struct.pack_into("<II", data, facts["dirs_at"] + 8 * 11, bound, 32)
    struct.pack_into("<II", data, facts["dirs_at"] + 8 * 14, cor, 72)
    open(dst, "wb").write(data)
    return dict(bound=(0x5F5E1000, 16, 0, "USER32.dll"), cor=(72, meta, len(root)))


def double_click(node):
    x, y = centre(node)
    xdotool("mousemove", x, y)
    xdotool("click", "--repeat", 2, "--delay", 80, 1)


def open_row(dirs_title, dirs, row, caption):
    """Double-clicks the row's address edit and waits for its view."""
    activate(dirs_title)
    double_click(control(dirs, "Edit_" + row))
    window_id(caption)
    return window(caption)


def cells(listing, row):
    return table_row(listing, row)


def check_rich_views(main, path):
    facts = pe_facts(open(path, "rb").read())
    data = facts["data"]
    open_by_dialog(main, path)
    title = "数据目录表__" + path
    dirs = launch(main, "Btn_DIRCTORY", title)
    d = facts["directory"]

    view = open_row(title, dirs, "RESOURCE", "资源目录")
    check("resource version string", "FileDescription: Vellumark rich sample" in rows_of(control(view, "Memo1")), True)
    close("资源目录")

    view = open_row(title, dirs, "DEBUG", "调试目录")
    debug_type = struct.unpack_from("<I", data, rva_offset(facts, d[6][0]) + 12)[0]
    check("debug type", cells(control(view, "ListView1"), 0)[4], "%d (CODEVIEW)" % debug_type)
    close("调试目录")

    view = open_row(title, dirs, "TLS", "TLS目录")
    callbacks = struct.unpack_from("<Q", data, rva_offset(facts, d[9][0]) + 24)[0]
    check("TLS AddressOfCallBacks", text_of_control(view, "Edit_AddressOfCallBacks"), "%016X" % callbacks)
    close("TLS目录")

    view = open_row(title, dirs, "LOAD_CONFIG", "载入配置目录")
    size = struct.unpack_from("<I", data, rva_offset(facts, d[10][0]))[0]
    check("load configuration Size", cells(control(view, "ListView1"), 0)[:2], ["Size", hex8(size)])
    close("载入配置目录")

    view = open_row(title, dirs, "EXCEPTION", "异常目录")
    first = struct.unpack_from("<III", data, rva_offset(facts, d[3][0]))
    check("first runtime function", "  ".join(map(hex8, first)) in rows_of(control(view, "Memo1")), True)
    close("异常目录")

    view = open_row(title, dirs, "DELAY_IMPORT", "延迟载入描述")
    name_rva = struct.unpack_from("<I", data, rva_offset(facts, d[13][0]) + 4)[0]
    check("delay-load Edit_DllNameRVA", text_of_control(view, "Edit_DllNameRVA"), hex8(name_rva))
    check("delay-load module", control(view, "ComboBoxEx1").name, "user32.dll")
    close("延迟载入描述")

    view = open_row(title, dirs, "IAT", "导入地址表")
    check("first IAT slot", rows_of(control(view, "Memo1"))[1].split()[0], hex8(d[12][0]))
    close("导入地址表")
    close(title)


def check_bound_and_clr_views(main, path, made):
    open_by_dialog(main, path)
    title = "数据目录表__" + path
    dirs = launch(main, "Btn_DIRCTORY", title)
    view = open_row(title, dirs, "BOUND_IMPORT", "绑定输入表")
    stamp, offset, refs, name = made["bound"]
    check("bound import line", rows_of(control(view, "Memo1"))[0].split(),
          [hex8(stamp), "%04X" % offset, "%04X" % refs, name])
    close("绑定输入表")
    view = open_row(title, dirs, "COM_DESCRIPTOR", "COM信息")
    cb, meta, meta_size = made["cor"]
    check("CLR header cb", text_of_control(view, "Edit_cb"), hex8(cb))
    check("CLR MetaDataRVA", text_of_control(view, "Edit_MetaDataRVA"), hex8(meta))
    check("CLR metadata version", "Version: v4.0.30319" in rows_of(control(view, "Memo1")), True)
    close("COM信息")
    close(title)


def check_signature(main, path):
    title = "数据目录表__" + path
    dirs = launch(main, "Btn_DIRCTORY", title)
    view = open_row(title, dirs, "SECURITY", "签名验证")
    memo = control(view, "Memo1")
    check("signature digest verdict",
          wait_for("the digest verdict", lambda: "摘要一致" in rows_of(memo), timeout=20), True)
    close("签名验证")
    close(title)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--drag-source", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    signed = os.path.join(work, "signed64.dll")
    with_certificate_table(os.path.join(args.data, "hello64.dll"), signed)
    dropped = os.path.join(work, "hello32.exe")
    shutil.copy(os.path.join(args.data, "hello32.exe"), dropped)

    session = Session(work)
    started = time.monotonic()
    try:
        session.start_display()
        session.env.update(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG="C.UTF-8")
        session.env.pop("QT_SCALE_FACTOR", None)
        program = session.start([os.path.abspath(args.exe)], "vellumark.log", cwd=work)
        main_id = window_id(MAIN)
        main_window = window(MAIN)
        icon = subprocess.run(["xprop", "-id", main_id, "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"],
                              capture_output=True, text=True, timeout=10).stdout
        check("the window carries the launcher's 256 x 256 icon", icon.split("= ", 1)[-1][:8], "256, 256")
        check("summary before any file", summary(main_window), ["", "", ""])

        facts = pe_facts(open(signed, "rb").read())
        open_by_dialog(main_window, signed)
        check("summary of the opened file", summary(main_window),
              ["该文件的运行平台为：x64 ,文件类型为：DLL", "该文件的有 %d 个节" % facts["nsections"], "该文件有数字签名"])

        opened = []
        check_views(main_window, signed, facts, opened)

        # A file dropped on the main window is loaded like one chosen in the dialog.
        source = session.start([os.path.abspath(args.drag_source), dropped], "drag_source.log")
        window_id("vellumark-drag-source")
        activate(MAIN)
        x, y = centre(control(main_window, "panle3"))
        drag("vellumark-drag-source", (x, y))
        wait_for("the dropped file", lambda: text_of_control(main_window, "Edit1") == dropped, timeout=10)
        facts32 = pe_facts(open(dropped, "rb").read())
        check("summary of the dropped file", summary(main_window)[:2],
              ["该文件的运行平台为：x86 ,文件类型为：DOS", "该文件的有 %d 个节" % facts32["nsections"]])
        source.terminate()

        for title in opened:
            close(title)
        opened = []
        # The menu bar from the keyboard: F10 opens 文件, the recent files hold
        # the dropped file and, below it, the one opened before; Alt+V opens 查看.
        activate(MAIN)
        check("menu bar titles", [c.name for c in control(main_window, "MainMenu")],
              ["文件(F)", "查看(V)", "工具(T)", "窗口(W)", "帮助(H)"])
        keys("F10", "Down", "Right", "Down", "Return")
        wait_for("the recent file", lambda: text_of_control(main_window, "Edit1") == signed, timeout=10)
        activate(MAIN)
        keys("alt+v", "Return")
        title = "DOS头__" + signed
        window_id(title)
        close(title)

        # Every row of the data directory view leads to its own view.
        check_rich_views(main_window, os.path.abspath(os.path.join(args.data, "rich64.exe")))
        crafted = os.path.join(work, "bound-clr64.dll")
        made = with_bound_and_clr(os.path.join(args.data, "hello64.dll"), crafted)
        check_bound_and_clr_views(main_window, crafted, made)
        signed_sample = os.path.abspath(os.path.join(args.data, "hello64_signed.exe"))
        open_by_dialog(main_window, signed_sample)
        check_signature(main_window, signed_sample)

        for title in opened:
            close(title)
        close(MAIN)
        check("program exit status", program.wait(10), 0)
        # hello32.exe is a console program: its subsystem 3 is summarised as "DOS".
        check_file_argument(session, os.path.abspath(args.exe), work, "hello32.exe", "DOS")
    except Failure:
        # What was on the screen, for the log.
        for wid in subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], capture_output=True,
                                  text=True).stdout.split():
            name = subprocess.run(["xdotool", "getwindowname", wid], capture_output=True, text=True).stdout.strip()
            print("window on screen: %s %r" % (wid, name))
        if shutil.which("import"):
            subprocess.run(["import", "-window", "root", os.path.join(work, "failure.png")], timeout=20)
        raise
    finally:
        session.stop()
    print("elapsed %.1f s" % (time.monotonic() - started))
    failed = CHECKS.count(False)
    print("%d passed, %d failed" % (CHECKS.count(True), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print("FAIL " + str(e), flush=True)
        sys.exit(1)
