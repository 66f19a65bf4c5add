"""A CDDB-over-HTTP server for the look-up tests, on 127.0.0.1 only.

Prints its port on the first line of standard output, then answers until killed. Every request
line and its headers go to the log file. It also answers requests sent to it as an HTTP proxy
(absolute URLs), so one process stands for a proxy too.

Modes: answer (a match), hang (reads the request, never answers), 404, html, norevision (a read
answer without its "# Revision:" line), huge (a read answer of several MB), nomatch, manytracks (a
read answer of 100,000 tracks), longline (a title line of 5 MB and 5,000 more lines of it).
"""
import argparse
import http.server
import sys
import time
import urllib.parse

parser = argparse.ArgumentParser()
parser.add_argument("--mode", default="answer")
parser.add_argument("--log", required=True)
parser.add_argument("--category", default="blues")
parser.add_argument("--dtitle", default="Artist A / Album B")
parser.add_argument("--year", default="1999")
parser.add_argument("--titles", default="One,Two,Three")
args = parser.parse_args()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *unused):
        pass

    def reply(self, status, body):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=UTF-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        with open(args.log, "a", encoding="utf-8") as log:
            log.write(self.requestline + "\n")
            for name, value in self.headers.items():
                log.write("%s: %s\n" % (name, value))
            log.write("\n")
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        words = query.get("cmd", [""])[0].split()
        if args.mode == "hang":
            time.sleep(120)
            return
        if args.mode == "404":
            self.send_error(404)
            return
        if args.mode == "html":
            self.reply(200, "<html><body><h1>Welcome</h1></body></html>\n")
            return
        if len(words) >= 3 and words[1] == "query":
            Handler.toc = words[4:]
            if args.mode == "nomatch":
                self.reply(200, "202 No match found\r\n")
            else:
                self.reply(200, "200 %s %s %s\r\n" % (args.category, words[2], args.dtitle))
            return
        if len(words) >= 4 and words[1] == "read":
            if args.mode == "huge":
                self.reply(200, "210 %s %s entry follows\r\n# Revision: 1\r\n" % (words[2], words[3])
                           + ("# " + "x" * 1000 + "\r\n") * 6000 + ".\r\n")
                return
            lines = ["210 %s %s CD database entry follows (until terminating `.')" % (words[2], words[3]),
                     "# xmcd", "#", "# Track frame offsets:"]
            toc = getattr(Handler, "toc", ["1", "150", "2"])
            titles = args.titles.split(",") if args.titles else []
            if args.mode == "manytracks":
                # An answer for a disc of 100,000 tracks, whatever disc was asked for.
                toc = ["100000"] + [str(150 + 20 * i) for i in range(100000)] + ["30000"]
                titles = ["Track %d" % i for i in range(100000)]
            lines += ["#\t" + offset for offset in toc[1:-1]]
            lines += ["#", "# Disc length: %s seconds" % toc[-1], "#"]
            if args.mode != "norevision":
                lines.append("# Revision: 1")
            lines += ["# Submitted via: fake 1.0", "#", "DISCID=" + words[3], "DTITLE=" + args.dtitle, "DYEAR=" + args.year,
                      "DGENRE=" + args.category]
            if args.mode == "longline":
                # A first title of 5 MB on one line, continued over 5,000 more lines.
                lines += ["TTITLE0=" + "L" * (5 * 1024 * 1024)] + ["TTITLE0=" + "M" * 1000] * 5000
                lines += ["TTITLE%d=%s" % (i, t) for i, t in enumerate(titles) if i > 0]
            else:
                lines += ["TTITLE%d=%s" % (i, t) for i, t in enumerate(titles)]
            lines += ["EXTD="] + ["EXTT%d=" % i for i in range(len(titles))] + ["PLAYORDER=", "."]
            self.reply(200, "\r\n".join(lines) + "\r\n")
            return
        self.reply(200, "500 Command syntax error\r\n")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
