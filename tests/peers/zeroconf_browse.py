#!/usr/bin/python3
"""Browses one DNS-SD service type with python3-zeroconf and prints every change on one line:
  READY                                     once browsing has begun
  ADD <name>|<port>|<txt strings>|<addresses>   (lists separated by ",")
  REMOVE <name>
Runs until its standard input closes. Usage: zeroconf_browse.py _adsb._tcp.local."""
import sys
import threading

from zeroconf import InterfaceChoice, IPVersion, ServiceBrowser, ServiceStateChange, Zeroconf


def txt_strings(raw):
    strings, index = [], 0
    while index < len(raw):
        length = raw[index]
        strings.append(raw[index + 1:index + 1 + length].decode("utf-8", "replace"))
        index += 1 + length
    return strings


def main():
    service_type = sys.argv[1]
    zc = Zeroconf(interfaces=InterfaceChoice.All, ip_version=IPVersion.V4Only)
    lock = threading.Lock()

    def emit(text):
        with lock:
            print(text, flush=True)

    resolved = set()

    def on_change(zeroconf, service_type, name, state_change):
        if state_change in (ServiceStateChange.Added, ServiceStateChange.Updated):
            if name in resolved:
                return
            # A loaded machine may miss the first answers: ask again before giving up.
            for _ in range(4):
                info = zeroconf.get_service_info(service_type, name, timeout=3000)
                if info is not None and info.port:
                    break
            if info is None:
                emit("ADD %s|||" % name)
                return
            resolved.add(name)
            emit("ADD %s|%d|%s|%s" % (name, info.port, ",".join(txt_strings(info.text or b"")),
                                      ",".join(sorted(info.parsed_addresses()))))
        elif state_change is ServiceStateChange.Removed:
            resolved.discard(name)
            emit("REMOVE %s" % name)

    browser = ServiceBrowser(zc, service_type, handlers=[on_change])
    emit("READY")
    sys.stdin.read()
    browser.cancel()
    zc.close()


if __name__ == "__main__":
    main()
