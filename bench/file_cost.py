#!/usr/bin/env python3
"""What the files a run keeps cost it, each figure beside its goal: whole
`pelko-monitor --headless --once` runs against loopback services that accept
everything, traced with strace to count the bytes written to files and the
syncs.

- a pass that finds 50 new reports over 10 keywords, with a store of 200,000
  entries, 10,000 deliveries waiting (for ServerChan, which is not set, so
  they stay) and a full history; DingTalk takes the new ones;
- the same folder with nothing new: the deliveries out of 10,000 waiting
  (for DingTalk), bytes written per message sent;
- a first pass in an empty folder: 10 keywords, 50 reports, DingTalk;
- the start with that store and outbox against the start with none;
- the peak resident size with that store.

A run's pass ends where it prints its pass line; what comes after it is the
run's end (where the files are folded), counted apart.

usage: bench/file_cost.py BUILD_DIR [--runs N]
"""
import argparse, http.server, urllib.parse, json, os, re, shutil, statistics, subprocess, sys, tempfile, threading, time

KEYWORDS = 10
PER_KEYWORD = 5
STORE = 200000
WAITING = 10000
HISTORY = 1000
SHOPS = 400
HEADER = "# pelko-monitor: reports found, oldest first."


def rows(keyword, tag):
    k = int(keyword[1:])
    return [{"article_mall": "商城%d" % ((k * PER_KEYWORD + i) % 7), "article_url": "https://deal.example/p/%s%d_%d" % (tag, k, i),
             "article_subtitle": "%d.9元" % i, "article_title": "好价商品 %d %d" % (k, i),
             "article_referrals": "爆料人%d" % i, "publish_date_lt": 1600000000 + i,
             "article_pic": "https://img.example/%d.jpg" % i, "article_price": str(i),
             "article_id": "%s%d_%d" % (tag, k, i)} for i in range(PER_KEYWORD)]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    tag = "new"
    empty = False
    posts = 0
    lock = threading.Lock()

    def reply(self, body):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        m = re.search(r"keyword=(k\d+)", urllib.parse.unquote(self.path))
        found = [] if Handler.empty or not m else rows(m.group(1), Handler.tag)
        self.reply(json.dumps({"error_code": 0, "data": {"rows": found}}, ensure_ascii=True).encode())

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with Handler.lock:
            Handler.posts += 1
        self.reply(b'{"errcode":0,"errmsg":"ok"}' if self.path.startswith("/robot/") else b'{"code":0,"message":""}')

    def log_message(self, *args):
        pass


def store_text(entries, waiting=0):
    """`entries` marks, and those of the reports `waiting` in the outbox."""
    sections = {}
    for n in range(entries):
        sections.setdefault(n % SHOPS, []).append("%d=爆料人%d" % (n, n % 977))
    for n in range(1, waiting + 1):
        sections.setdefault(n % 50, []).append("w%d=爆料人%d" % (n, n))
    out = []
    for shop in sorted(sections):
        out.append("[商城%d]" % shop)
        out.extend(sections[shop])
    return ("\r\n".join(out) + ("\r\n" if out else "")).encode("gbk")


def outbox_text(entries, target):
    now = int(time.time() * 1000)
    out = ["[Outbox]", "Next=%d" % (entries + 1)]
    for n in range(1, entries + 1):
        out += ["[%d]" % n, "target=%s" % target, "article_mall=商城%d" % (n % 50),
                "article_url=https://deal.example/w/%d" % n, "article_subtitle=%d.9元" % n,
                "article_title=好价商品 %d" % n, "article_referrals=爆料人%d" % n,
                "publish_date_lt=2024-01-01 10:00:00", "article_pic=https://img.example/%d.jpg" % n,
                "article_price=%d" % n, "article_id=w%d" % n, "queued=%d" % now,
                "tries=0", "next=0", "reason=", "key="]
    return ("\r\n".join(out) + "\r\n").encode("gbk")


def history_text(entries):
    now = int(time.time() * 1000) - 3600000
    # The head names the keywords as asked before: no pass here is their first.
    out = [HEADER] + ["K\tk%d" % k for k in range(KEYWORDS)]
    for n in range(entries):
        out.append("\t".join(["R", str(now + n), "k%d" % (n % KEYWORDS), "push", "accepted", "-", "", ""] +
                             ["商城%d" % (n % 7), "https://deal.example/h/%d" % n, "%d.9元" % n,
                              "好价商品 历史 %d 这是一个比较长的标题用来占满一行" % n, "爆料人%d" % n,
                              "2024-01-01 10:00:00", "https://img.example/h%d.jpg" % n, str(n), "h%d" % n]))
    return ("\r\n".join(out) + "\r\n").encode("gbk")


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())


LINE = re.compile(r'^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+)')


def trace(folder, exe):
    """Runs once under strace; the bytes written to files and the syncs, in
    the pass and after it."""
    log = os.path.join(folder, "strace.log")
    subprocess.run(["strace", "-f", "-qq", "-s", "64", "-o", log, "-e",
                    "trace=openat,open,close,write,pwrite64,writev,fsync,fdatasync,rename,renameat,renameat2,ftruncate",
                    exe, "--headless", "--once"], check=True, stdout=subprocess.DEVNULL, cwd=folder)
    files = {}  # fd -> opened as a file
    parts = [{"bytes": 0, "syncs": 0, "renames": 0}, {"bytes": 0, "syncs": 0, "renames": 0}]
    part = 0
    with open(log, errors="replace") as f:
        for line in f:
            m = LINE.match(line)
            if not m:
                continue
            call, args, result = m.group(2), m.group(3), int(m.group(4))
            if call in ("openat", "open"):
                if result >= 0:
                    files[result] = True
            elif call == "close":
                files.pop(int(args.split(",")[0]), None)
            elif call in ("write", "pwrite64", "writev"):
                fd = int(args.split(",")[0])
                if fd == 1 and " pass: " in args:
                    part = 1  # the pass line: the pass is over
                elif files.get(fd) and result > 0:
                    parts[part]["bytes"] += result
            elif call in ("fsync", "fdatasync"):
                parts[part]["syncs"] += 1
            elif call.startswith("rename"):
                parts[part]["renames"] += 1
    os.remove(log)
    return parts


def prepare(folder, exe, config, files):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copy(exe, folder)
    write(os.path.join(folder, "config.ini"), config.encode("gbk"))
    for name, data in files.items():
        write(os.path.join(folder, name), data)
    return os.path.join(folder, "pelko-monitor")


def run_time(exe, folder):
    start = time.perf_counter()
    subprocess.run([exe, "--headless", "--once"], check=True, stdout=subprocess.DEVNULL, cwd=folder)
    return time.perf_counter() - start


def max_rss_kb(exe, folder):
    # Measured by time(1): the fork of this interpreter would count its own size.
    out = subprocess.run(["/usr/bin/time", "-f", "rss %M", exe, "--headless", "--once"], stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, cwd=folder).stderr.decode(errors="replace")
    return int(re.findall(r"^rss (\d+)$", out, re.M)[-1])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    if not shutil.which("strace"):
        print("file_cost: strace is missing; skipped")
        return 0
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d" % server.server_address[1]
    binary = os.path.join(args.build, "pelko-monitor")
    keywords = "#".join("k%d" % k for k in range(KEYWORDS))

    def config(token, key):
        return ("[Pelko]\r\n关键词=%s\r\n扫描数量=%d\r\n间隔时间=1\r\n分割符号=#\r\n推送=%s\r\nServer酱=%s\r\n"
                "[Services]\r\nFeedBase=%s\r\nDingTalkBase=%s\r\nServerChanBase=%s\r\n"
                % (keywords, PER_KEYWORD, token, key, base, base, base))

    work = tempfile.mkdtemp(prefix="pelko-file-cost-")
    folder = os.path.join(work, "run")
    store, history = store_text(STORE, WAITING), history_text(HISTORY)
    results = []
    try:
        def big(target):
            return {"已爆料商品.ini": store, "待推送.ini": outbox_text(WAITING, target), "爆料记录.txt": history}

        Handler.empty, Handler.tag, Handler.posts = False, "n", 0
        exe = prepare(folder, binary, config("TOKEN", ""), big("serverchan"))
        big_pass = trace(folder, exe)
        results.append(("pass, 50 new reports, 200,000 entries, %d waiting, full history: KB written" % WAITING,
                        "<= 256", "%.0f (run end %.0f)" % (big_pass[0]["bytes"] / 1024, big_pass[1]["bytes"] / 1024)))

        Handler.empty, Handler.posts = True, 0
        exe = prepare(folder, binary, config("TOKEN", ""), big("dingtalk"))
        waiting = trace(folder, exe)
        sent = max(Handler.posts, 1)
        results.append(("a delivery out of %d waiting: KB written per message (%d sent)" % (WAITING, Handler.posts),
                        "<= 4", "%.1f" % (waiting[0]["bytes"] / 1024 / sent)))

        Handler.empty, Handler.tag, Handler.posts = False, "f", 0
        exe = prepare(folder, binary, config("TOKEN", ""), {})
        first = trace(folder, exe)
        results.append(("first pass, 10 keywords, 50 reports, %d messages: fsyncs" % Handler.posts,
                        "<= %d" % (Handler.posts + 4), "%d (run end %d; renames %d)" % (
                            first[0]["syncs"], first[1]["syncs"], first[0]["renames"] + first[1]["renames"])))

        Handler.empty = True
        exe = prepare(folder, binary, config("TOKEN", ""), {"已爆料商品.ini": store, "待推送.ini": outbox_text(WAITING, "serverchan")})
        full = statistics.median(run_time(exe, folder) for _ in range(args.runs))
        exe = prepare(folder, binary, config("TOKEN", ""), {"已爆料商品.ini": store_text(STORE)})
        rss = statistics.median(max_rss_kb(exe, folder) for _ in range(args.runs))
        exe = prepare(folder, binary, config("TOKEN", ""), {})
        empty = statistics.median(run_time(exe, folder) for _ in range(args.runs))
        results.append(("start with that store and outbox against none (%.0f ms / %.0f ms)" % (full * 1000, empty * 1000),
                        "<= 2x", "%.2fx" % (full / empty)))
        results.append(("peak resident size with that store, headless: MB", "<= 14", "%.1f" % (rss / 1024)))
    finally:
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    print("%-84s %-8s %s" % ("files' cost", "goal", "this build"))
    for name, goal, figure in results:
        print("%-84s %-8s %s" % (name, goal, figure))
    return 0


if __name__ == "__main__":
    sys.exit(main())
