"""A mail server for the tests: takes every mail on 127.0.0.1 and stores it.

Listens on the port given as its second argument (default: any free one),
prints the port it listens on, then for mail number N writes N.from (the
envelope sender), N.to (the envelope recipients, one a line) and N.data
(the content as received, after the server's own dot handling) and
N.subject (the Subject header as a mail reader decodes it) into the folder
given as its argument.
"""
import asyncio
import email
import email.policy
import os
import sys

from aiosmtpd.smtp import SMTP


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    def _write(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.rename(path + ".tmp", path)

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        n = self.count
        self._write(f"{n}.from", envelope.mail_from.encode())
        self._write(f"{n}.to", "\n".join(envelope.rcpt_tos).encode())
        parsed = email.message_from_bytes(envelope.original_content,
                                          policy=email.policy.default)
        self._write(f"{n}.subject", str(parsed["subject"] or "").encode())
        # .data last: the test waits for it
        self._write(f"{n}.data", envelope.original_content)
        return "250 OK"


async def main():
    handler = Sink(sys.argv[1])
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: SMTP(handler, hostname="sink.test"), "127.0.0.1",
        int(sys.argv[2]) if len(sys.argv) > 2 else 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await asyncio.Event().wait()


asyncio.run(main())
