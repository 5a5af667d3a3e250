"""A mail server for the tests: takes every mail on 127.0.0.1 (or the
address --listen gives) and stores it.

Usage: smtp_sink.py FOLDER [PORT] [--tls CERT KEY] [--starttls CERT KEY]
                                 [--auth USER:PASSWORD [--auth-only MECHANISM]
                                  [--auth-unencrypted]] [--listen ADDRESS]

Listens on PORT (default: any free one), prints the port it listens on,
then for mail number N writes N.from (the envelope sender), N.to (the
envelope recipients, one a line), N.data (the content as received, after
the server's own dot handling), N.subject (the Subject header as a mail
reader decodes it) and N.body (the text as a mail reader decodes it) into
FOLDER. --tls speaks TLS from the first byte; --starttls offers STARTTLS and
takes no mail without it; --auth takes no mail without that sign-in, which
it offers only after TLS unless --auth-unencrypted, with PLAIN and LOGIN or
only the mechanism --auth-only names.
"""
import argparse
import asyncio
import email
import email.policy
import os
import logging
import ssl
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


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
        self._write(f"{n}.body", parsed.get_content().encode())
        # .data last: the test waits for it
        self._write(f"{n}.data", envelope.original_content)
        return "250 OK"


def tls_context(cert, key):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


def authenticator(user, password):
    def check(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == user.encode()
              and auth_data.password == password.encode())
        # Not handled: aiosmtpd then answers a refusal with 535 itself.
        return AuthResult(success=ok, handled=False)
    return check


async def main():
    # aiosmtpd's own notes on what the tests ask of it on purpose (AUTH
    # without TLS) and on its own deprecated parts.
    warnings.filterwarnings("ignore", message="Requiring AUTH while not requiring TLS")
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("port", nargs="?", type=int, default=0)
    parser.add_argument("--tls", nargs=2)
    parser.add_argument("--starttls", nargs=2)
    parser.add_argument("--auth")
    parser.add_argument("--auth-only")
    parser.add_argument("--auth-unencrypted", action="store_true")
    parser.add_argument("--listen", default="127.0.0.1")
    args = parser.parse_args()

    handler = Sink(args.folder)
    options = {"hostname": "sink.test"}
    if args.starttls:
        options.update(tls_context=tls_context(*args.starttls), require_starttls=True)
    if args.auth:
        user, password = args.auth.split(":", 1)
        # aiosmtpd only knows of STARTTLS: with --tls every byte is encrypted
        # already, so it must not wait for STARTTLS to offer AUTH.
        options.update(authenticator=authenticator(user, password), auth_required=True,
                       auth_require_tls=not (args.auth_unencrypted or args.tls))
        if args.auth_only:
            options.update(auth_exclude_mechanism=[m for m in ("PLAIN", "LOGIN")
                                                   if m != args.auth_only])
    listener_tls = tls_context(*args.tls) if args.tls else None
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(handler, **options), args.listen,
                                      args.port, ssl=listener_tls)
    print(server.sockets[0].getsockname()[1], flush=True)
    await asyncio.Event().wait()


asyncio.run(main())
