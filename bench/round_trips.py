#!/usr/bin/python3
"""A pass over KEYWORDS keywords against a list API over TLS that is one
simulated round trip (RTT) away, counted in round trips, for this build and
for the build of an older commit side by side.

The list API is a loopback TLS server with a certificate made for the run
(HTTP/2 and HTTP/1.1 offered, or HTTP/1.1 alone with --http1), reached
through a proxy that holds every byte half a round trip in each direction,
and a new connection's first bytes one round trip more, as a TCP handshake
would.  The certificate is trusted through PELKO_CA_FILE by this build; the
older one, which has no such setting, sees it added to the system's bundle
in a mount namespace of its own (root only).

Each run is a whole `pelko-monitor --headless` process with a 1 second
interval: the first pass (cold: no connection open yet) is timed from the
start of the process to its pass line, each later pass (warm) from one pass
line to the next, less the interval.  The same runs without delay give the
program's own cost, which is taken off: what is left, divided by the RTT, is
the round trips a pass waits for.

usage: bench/round_trips.py BUILD_DIR [--old-commit db3b88e] [--rtt 0.05]
       [--keywords 10] [--runs 3] [--passes 5] [--http1]
Needs Debian's python3-h2 (scripts/bootstrap installs it) and openssl.
"""
import argparse, asyncio, json, os, shutil, signal, statistics, subprocess, sys, tempfile, threading, time

import h2.config
import h2.connection
import h2.events
import ssl

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BODY = json.dumps({"error_code": 0, "data": {"rows": []}}).encode()

counts = {"connections": 0, "h2": 0, "requests": 0}
counts_lock = threading.Lock()


def count(key, n=1):
    with counts_lock:
        counts[key] += n


# ---- the list API over TLS ------------------------------------------------

async def serve_h2(reader, writer):
    conn = h2.connection.H2Connection(config=h2.config.H2Configuration(client_side=False))
    conn.initiate_connection()
    writer.write(conn.data_to_send())
    while True:
        data = await reader.read(65536)
        if not data:
            break
        for event in conn.receive_data(data):
            if isinstance(event, h2.events.RequestReceived):
                count("requests")
                conn.send_headers(event.stream_id, [(":status", "200"), ("content-type", "application/json"),
                                                    ("content-length", str(len(BODY)))])
                conn.send_data(event.stream_id, BODY, end_stream=True)
        writer.write(conn.data_to_send())
        await writer.drain()
    writer.close()


async def serve_http1(reader, writer):
    while True:
        try:
            head = await reader.readuntil(b"\r\n\r\n")
        except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError):
            break
        count("requests")
        length = 0
        for line in head.split(b"\r\n"):
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":", 1)[1])
        if length:
            await reader.readexactly(length)
        writer.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n"
                     % len(BODY) + BODY)
        await writer.drain()
    writer.close()


async def serve(reader, writer):
    count("connections")
    tls = writer.get_extra_info("ssl_object")
    try:
        if tls is not None and tls.selected_alpn_protocol() == "h2":
            count("h2")
            await serve_h2(reader, writer)
        else:
            await serve_http1(reader, writer)
    except (ConnectionError, ssl.SSLError, asyncio.IncompleteReadError):
        pass


# ---- the proxy that adds the round trip -----------------------------------

class Delay:
    rtt = 0.0


async def pipe(reader, writer, first_at):
    """Forwards what `reader` gives, each piece half an RTT late and none
    before `first_at` plus half an RTT; ends the writer's side after it."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def send():
        while True:
            due, data = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if data is None:
                try:
                    writer.write_eof()
                except (OSError, RuntimeError):
                    pass
                return
            writer.write(data)
            try:
                await writer.drain()
            except ConnectionError:
                return

    sender = asyncio.create_task(send())
    while True:
        try:
            data = await reader.read(65536)
        except ConnectionError:
            data = b""
        due = max(loop.time(), first_at) + Delay.rtt / 2
        queue.put_nowait((due, data or None))
        if not data:
            break
    await sender


async def relay(client_reader, client_writer, upstream_port):
    loop = asyncio.get_running_loop()
    # The client's first bytes could leave only once its handshake was done.
    opened = loop.time() + Delay.rtt
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", upstream_port)
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(pipe(client_reader, server_writer, opened), pipe(server_reader, client_writer, 0))
    for w in (client_writer, server_writer):
        w.close()


def start_network(cert, key, http1_only):
    """The TLS server and the proxy in front of it, on a thread of their own;
    returns the proxy's port."""
    ready = threading.Event()
    ports = {}

    async def main():
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(cert, key)
        context.set_alpn_protocols(["http/1.1"] if http1_only else ["h2", "http/1.1"])
        server = await asyncio.start_server(serve, "127.0.0.1", 0, ssl=context, backlog=128)
        upstream = server.sockets[0].getsockname()[1]
        proxy = await asyncio.start_server(lambda r, w: relay(r, w, upstream), "127.0.0.1", 0, backlog=128)
        ports["proxy"] = proxy.sockets[0].getsockname()[1]
        ready.set()
        await asyncio.Event().wait()

    threading.Thread(target=lambda: asyncio.run(main()), daemon=True).start()
    ready.wait()
    return ports["proxy"]


# ---- the program under test -----------------------------------------------

# The address is named as an address and as a host name: the TLS library
# matches host names only.
def make_certificate(folder):
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1", "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def old_binary(build, commit):
    """The program as built from `commit`, kept in the build folder."""
    out = os.path.join(os.path.abspath(build), "bench-old", commit)
    binary = os.path.join(out, "build", "pelko-monitor")
    if os.path.exists(binary):
        return binary
    src = os.path.join(out, "src")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(src)
    print("building %s for the comparison (once; kept in %s)" % (commit, out), flush=True)
    archive = subprocess.run(["git", "-C", ROOT, "archive", commit], check=True, stdout=subprocess.PIPE).stdout
    subprocess.run(["tar", "-x", "-C", src], input=archive, check=True)
    subprocess.run(["cmake", "-S", src, "-B", os.path.join(out, "build"), "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                    "-DPELKO_BUILD_TESTS=OFF", "-DPELKO_BUILD_BENCH=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", os.path.join(out, "build"), "--target", "pelko-monitor", "-j",
                    os.environ.get("JOBS", "1")], check=True, stdout=subprocess.DEVNULL)
    return binary


def pass_times(command, env, work, passes):
    """Seconds from the start to the first pass line, and between the pass
    lines after it, of one run of the program."""
    start = time.perf_counter()
    proc = subprocess.Popen(command, cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    stamps = []
    try:
        for line in proc.stdout:
            if b" pass: " in line:
                stamps.append(time.perf_counter())
                if b"failed" in line:
                    raise RuntimeError("a keyword failed: %s\n%s" % (line.decode("utf-8", "replace"),
                                                                       proc.stderr.read1().decode("utf-8", "replace")))
                if len(stamps) == passes:
                    break
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    if len(stamps) < passes:
        raise RuntimeError("the program stopped after %d passes: %s" % (len(stamps), proc.stderr.read().decode()))
    return stamps[0] - start, [b - a for a, b in zip(stamps, stamps[1:])]


def measure(label, command, env, work, args):
    """Cold and warm pass times (median over the runs), with and without the
    delay; returns round trips."""
    figures = {}
    for rtt in (0.0, args.rtt):
        Delay.rtt = rtt
        with counts_lock:
            counts.update(connections=0, h2=0, requests=0)
        cold, warm = [], []
        for _ in range(args.runs):
            first, later = pass_times(command, env, work, args.passes)
            cold.append(first)
            # Each later gap holds the 1 second interval.
            warm.extend(g - 1.0 for g in later)
        figures[rtt] = (statistics.median(cold), statistics.median(warm), dict(counts))
    own_cold, own_warm, _ = figures[0.0]
    cold, warm, seen = figures[args.rtt]
    rt_cold, rt_warm = (cold - own_cold) / args.rtt, (warm - own_warm) / args.rtt
    per_run = {k: v / args.runs for k, v in seen.items()}
    print("  %-10s cold %5.2f RTT  warm %5.2f RTT   (%4.0f / %4.0f ms; own cost %3.0f / %3.0f ms; "
          "per run of %d passes: %.0f connections, %.0f over HTTP/2, %.0f requests)" % (
              label, rt_cold, rt_warm, cold * 1000, warm * 1000, own_cold * 1000, own_warm * 1000, args.passes,
              per_run["connections"], per_run["h2"], per_run["requests"]), flush=True)
    return rt_cold, rt_warm


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--old-commit", default="db3b88e")
    ap.add_argument("--rtt", type=float, default=0.05)
    ap.add_argument("--keywords", type=int, default=10)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--passes", type=int, default=5)
    ap.add_argument("--http1", action="store_true", help="the server offers HTTP/1.1 only")
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="pelko-bench-")
    try:
        cert, key = make_certificate(work)
        port = start_network(cert, key, args.http1)
        keywords = "#".join("关键词%d" % i for i in range(args.keywords))
        # A headless run needs a push target; the list answers hold no rows,
        # so nothing is pushed, and the target is the loopback server anyway.
        config = ("[Pelko]\r\n关键词=%s\r\n扫描数量=20\r\n间隔时间=1\r\n分割符号=#\r\n推送=TOKEN\r\nServer酱=\r\n"
                  "[Services]\r\nFeedBase=https://127.0.0.1:%d\r\nDingTalkBase=https://127.0.0.1:%d\r\n"
                  % (keywords, port, port))
        builds = [("this build", os.path.join(args.build, "pelko-monitor"), True)]
        if args.old_commit:
            if os.geteuid() == 0 and shutil.which("unshare"):
                builds.insert(0, (args.old_commit, old_binary(args.build, args.old_commit), False))
            else:
                print("(the build of %s is left out: trusting the test certificate needs root)" % args.old_commit)
        bundle = os.path.join(work, "bundle.pem")
        with open(bundle, "wb") as out:
            for part in ("/etc/ssl/certs/ca-certificates.crt", cert):
                if os.path.exists(part):
                    with open(part, "rb") as f:
                        out.write(f.read())
        print("%d keywords over TLS, RTT %.0f ms, server offering %s; median of %d runs of %d passes:" % (
            args.keywords, args.rtt * 1000, "HTTP/1.1 only" if args.http1 else "HTTP/2 and HTTP/1.1", args.runs,
            args.passes), flush=True)
        results = []
        for label, binary, knows_ca in builds:
            folder = os.path.join(work, label.replace(" ", "-"))
            os.makedirs(folder)
            exe = os.path.join(folder, "pelko-monitor")
            shutil.copy(binary, exe)
            with open(os.path.join(folder, "config.ini"), "wb") as f:
                f.write(config.encode("gbk"))
            env = dict(os.environ)
            env.pop("PELKO_DIR", None)
            if knows_ca:
                env["PELKO_CA_FILE"] = cert
                command = [exe, "--headless"]
            else:
                command = ["unshare", "-m", "--propagation", "private", "sh", "-c",
                           'mount --bind "$0" /etc/ssl/certs/ca-certificates.crt && exec "$1" --headless',
                           bundle, exe]
            results.append((label,) + measure(label, command, env, folder, args))
        print("  goal       cold <= 4 RTT     warm <= 1.5 RTT")
        if len(results) == 2:
            (old, oc, ow), (new, nc, nw) = results
            print("  %s against %s: cold %.1fx, warm %.1fx fewer round trips" % (
                new, old, oc / nc if nc > 0 else float("inf"), ow / nw if nw > 0 else float("inf")))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
