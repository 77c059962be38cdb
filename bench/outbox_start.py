#!/usr/bin/env python3
"""Times whole `pelko-monitor --headless --once` runs that start with a
waiting outbox ("待推送.ini"): the same entries under counters of growing
size, then growing numbers of entries.  Start-up reads the outbox, so a
run's time shows what reading it costs; it should follow the entries, not
the counter.

Pushes are off, so the entries stay and each run reads the same file; the
store is removed before each run, so every entry is marked anew.  A run
that takes longer than --limit seconds is stopped and shown as such.

usage: bench/outbox_start.py BUILD_DIR [--runs N] [--limit SECONDS]
"""
import argparse, http.server, json, os, shutil, statistics, subprocess, sys, tempfile, threading, time


class Handler(http.server.BaseHTTPRequestHandler):
    body = json.dumps({"error_code": 0, "data": {"rows": []}}).encode()

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(self.body)))
        self.end_headers()
        self.wfile.write(self.body)

    def log_message(self, *args):
        pass


def outbox_text(counter, entries):
    """`entries` entries numbered from 1, under the counter `counter`."""
    out = ["[Outbox]", "Next=%d" % counter]
    for n in range(1, entries + 1):
        out += ["[%d]" % n, "target=dingtalk", "article_mall=商城%d" % (n % 50),
                "article_url=https://deal.example/p/%d" % n, "article_subtitle=%d.9元" % n,
                "article_title=好价商品 %d" % n, "article_referrals=爆料人%d" % n,
                "publish_date_lt=2024-01-01 10:00:00", "article_pic=https://img.example/%d.jpg" % n,
                "article_price=%d" % n, "article_id=%d" % n, "queued=%d" % int(time.time() * 1000),
                "tries=1", "next=0", "reason=HTTP 502", "key=0123456789abcdef"]
    return ("\r\n".join(out) + "\r\n").encode("gbk")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--limit", type=float, default=30)
    args = ap.parse_args()
    binary = os.path.join(args.build, "pelko-monitor")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    work = tempfile.mkdtemp(prefix="pelko-bench-")
    try:
        exe = os.path.join(work, "pelko-monitor")
        shutil.copy(binary, exe)
        config = ("[Pelko]\r\n关键词=bench\r\n扫描数量=50\r\n间隔时间=1\r\n分割符号=#\r\n推送=\r\nServer酱=\r\n"
                  "[Services]\r\nFeedBase=http://127.0.0.1:%d\r\n" % server.server_port)
        with open(os.path.join(work, "config.ini"), "wb") as f:
            f.write(config.encode("gbk"))
        outbox = os.path.join(work, "待推送.ini")
        store = os.path.join(work, "已爆料商品.ini")
        cases = [(counter, 10) for counter in (11, 2000000, 2000000000)]
        cases += [(entries + 1, entries) for entries in (100, 1000, 10000)]
        for counter, entries in cases:
            template = outbox_text(counter, entries)
            times = []
            for _ in range(args.runs):
                with open(outbox, "wb") as f:
                    f.write(template)
                if os.path.exists(store):
                    os.remove(store)
                start = time.perf_counter()
                try:
                    subprocess.run([exe, "--headless", "--once"], check=True, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, timeout=args.limit)
                except subprocess.TimeoutExpired:
                    times = None
                    break
                times.append(time.perf_counter() - start)
            shown = ("over %.0f s, stopped" % args.limit if times is None
                     else "%7.1f ms (median of %d)" % (statistics.median(times) * 1000, args.runs))
            print("Next=%-10d %6d entries: %s" % (counter, entries, shown), flush=True)
    finally:
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
