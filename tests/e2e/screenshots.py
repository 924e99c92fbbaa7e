#!/usr/bin/python3
"""Screenshots of every window over a sample binary, taken under Xvfb with a
window manager, written as PNG files. Run by scripts/screenshots.sh.

The windows are opened as in the desktop test (e2e_desktop.py), whose helpers
this reuses; buttons out of sight in a scrolled window are pressed through
their accessibility action.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_desktop as e2e  # noqa: E402


def grab(title, out):
    """The window with its frame and title bar, raised first."""
    wid = e2e.activate(title)
    # Let the window finish painting after being raised.
    time.sleep(0.4)
    subprocess.run(["import", "-frame", "-window", wid, "-strip", "-define", "png:compression-level=9", out],
                   check=True, timeout=30)
    print("wrote %s (%d bytes)" % (out, os.path.getsize(out)), flush=True)


def press(node):
    node.queryAction().doAction(0)


def opened(title):
    e2e.window_id(title)
    return e2e.window(title)


def session(args, scale):
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.makedirs(os.path.join(work, "samples"))
    signed = os.path.join(work, "samples", "hello64.dll")
    e2e.with_certificate_table(os.path.join(args.data, "hello64.dll"), signed)
    s = e2e.Session(work)
    try:
        s.start_display(1600 * scale, 1200 * scale)
        s.env.update(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG="C.UTF-8")
        e2e.SCALE = scale
        if scale > 1:
            s.env["QT_SCALE_FACTOR"] = str(scale)
        s.start([os.path.abspath(args.exe)], "vellumark.log", cwd=work)
        e2e.window_id(e2e.MAIN)
        main = e2e.window(e2e.MAIN)
        e2e.open_by_dialog(main, signed)
        out = lambda name: os.path.join(args.out, name + ("" if scale == 1 else "-hidpi") + ".png")
        grab(e2e.MAIN, out("main"))
        if scale > 1:
            e2e.launch(main, "Btn_DIRCTORY", "数据目录表__" + signed)
            grab("数据目录表__" + signed, out("directories"))
            d = e2e.window("数据目录表__" + signed)
            e2e.activate("数据目录表__" + signed)
            e2e.click(e2e.control(d, "Btn_IMPORT"))
            opened("导入表")
            grab("导入表", out("imports"))
            return

        for button, prefix, name in (("Btn_DOS", "DOS头__", "dos"), ("Btn_PE", "NT映像头__", "nt-headers"),
                                     ("Btn_SECTION", "节表信息__", "sections"), ("Btn_Addr", "地址计算__", "address"),
                                     ("Btn_DIRCTORY", "数据目录表__", "directories")):
            e2e.launch(main, button, prefix + signed)
            grab(prefix + signed, out(name))

        pe = e2e.window("NT映像头__" + signed)
        for button, title, name in (("Btn_Machine", "运行平台", "machine"), ("Btn_Chara", "文件属性", "file-characteristics"),
                                    ("Btn_Time", "文件创建时间", "timestamp"), ("Btn_Magic", "标志", "magic"),
                                    ("Btn_Subsystem", "界面子系统的取值和含义", "subsystem"),
                                    ("Btn_DllCharacteristics", "函数何时被调用", "dll-characteristics")):
            press(e2e.control(pe, button))
            grab(title, out(name))
            e2e.close(title)

        sec = e2e.window("节表信息__" + signed)
        e2e.activate("节表信息__" + signed)
        e2e.click(e2e.control(sec, "ListView1").queryTable().getAccessibleAt(0, 0))
        e2e.popup(lambda: e2e.keys("Menu"))
        e2e.keys("Down", "Return")
        opened("块属性")
        grab("块属性", out("section-characteristics"))
        e2e.close("块属性")

        addr = e2e.window("地址计算__" + signed)
        e2e.activate("地址计算__" + signed)
        e2e.click(e2e.control(addr, "LabeledEdit_RVA"))
        e2e.type_text("1010")
        e2e.click(e2e.control(addr, "Btn_RVA"))
        e2e.wait_for("the offset", lambda: e2e.text_of_control(addr, "LabeledEdit_Offset"))
        grab("地址计算__" + signed, out("address"))

        dirs = e2e.window("数据目录表__" + signed)
        for button, title, name in (("Btn_EXPORT", "导出表", "exports"), ("Btn_IMPORT", "导入表", "imports"),
                                    ("Btn_BASERELOC", "重定位表", "relocations"), ("Btn_SECURITY", "数字签名", "certificate")):
            e2e.activate("数据目录表__" + signed)
            e2e.click(e2e.control(dirs, button))
            opened(title)
            grab(title, out(name))
            e2e.close(title)

        e2e.activate(e2e.MAIN)
        e2e.click(e2e.control(main, "Btn_About"))
        opened("About")
        grab("About", out("about"))
        e2e.close("About")

        # The views the data directory rows open, over samples that hold them.
        crafted = os.path.join(work, "samples", "bound-clr64.dll")
        e2e.with_bound_and_clr(os.path.join(args.data, "hello64.dll"), crafted)
        rows = (
            ("rich64.exe", (("RESOURCE", "资源目录", "resources"), ("DEBUG", "调试目录", "debug"),
                            ("TLS", "TLS目录", "tls"), ("EXCEPTION", "异常目录", "exceptions"),
                            ("DELAY_IMPORT", "延迟载入描述", "delay-imports"), ("IAT", "导入地址表", "iat"))),
            ("loadcfg32.exe", (("LOAD_CONFIG", "载入配置目录", "load-config"),)),
            (crafted, (("BOUND_IMPORT", "绑定输入表", "bound-imports"), ("COM_DESCRIPTOR", "COM信息", "clr-header"))),
            ("hello64_signed_nested.exe", (("SECURITY", "签名验证", "signature"),)),
        )
        for sample, views in rows:
            path = os.path.abspath(os.path.join(args.data, sample))
            e2e.open_by_dialog(main, path)
            title = "数据目录表__" + path
            dirs = e2e.launch(main, "Btn_DIRCTORY", title)
            for row, caption, name in views:
                view = e2e.open_row(title, dirs, row, caption)
                if row == "SECURITY":
                    e2e.wait_for("the verdicts", lambda: e2e.text_of_control(view, "Label_Status") == "验证完成", timeout=30)
                grab(caption, out(name))
                e2e.close(caption)
            e2e.close(title)
    finally:
        s.stop()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    session(args, 1)
    session(args, 2)


if __name__ == "__main__":
    try:
        main()
    except e2e.Failure as e:
        print("FAIL " + str(e))
        sys.exit(1)
