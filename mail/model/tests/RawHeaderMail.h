#pragma once
// Mail whose header text is written in raw 8-bit bytes, not encoded words, as older and East Asian
// mailers write it: read in the charset of the message's text, as mail readers read it. Shared by
// the tests of the windows that show headers (the mailer's list and preview, the scanner's list).
#include <string>
#include <vector>

namespace raw_header_mail {

struct RawHeaderMail {
    std::string id;
    std::string fromHeader, subjectHeader;   // as written, raw bytes and all
    std::string rest;                        // the MIME header lines, the empty line and the body
    std::string from, subject;               // as every window must show them
    std::string attachment;                  // a file name the message lists, or ""
    // Whether the header names the charset (the message's own type does), or the first line of the
    // body (a page's <meta> there): the scanner, which reads the header of mail on the server and
    // that line, knows it then.
    bool headerNamesCharset = true;
    std::string bodyWord;                    // a word the preview's text must show, or ""
};

inline std::vector<RawHeaderMail> Mails() {
    const std::string gbkSubject = "\xBB\xE1\xD2\xE9\xCD\xA8\xD6\xAA \xD6\xEC\xE9\x46\xBB\xF9";   // 会议通知 朱镕基
    return {
        // GBK in a message labelled gb2312 (镕 is GBK's only), the sender's name too.
        {"gb2312-text", "\xD5\xC5\xCE\xB0 <zhang@example.cn>", gbkSubject,
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=gb2312\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
         "\xC3\xF7\xCC\xEC\xBF\xAA\xBB\xE1\r\n",
         "张伟 <zhang@example.cn>", "会议通知 朱镕基", "", true},
        // Shift_JIS (① is Windows-31J's) whose charset only the first form of an alternative names.
        {"sjis-alternative", "Sato <sato@example.jp>", "\x89\xEF\x8B\x63\x82\xCC\x82\xA8\x92\x6D\x82\xE7\x82\xB9\x87\x40",
         "MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n--alt\r\n"
         "Content-Type: text/plain; charset=Shift_JIS\r\nContent-Transfer-Encoding: base64\r\n\r\nlr6T+oLFgrc=\r\n"
         "--alt\r\nContent-Type: text/html; charset=Shift_JIS\r\nContent-Transfer-Encoding: base64\r\n\r\n"
         "PHA+lr6T+oLFgrc8L3A+\r\n--alt--\r\n",
         "Sato <sato@example.jp>", "会議のお知らせ①", "", false},
        {"koi8r-text", "\xE9\xD7\xC1\xCE \xF0\xC5\xD4\xD2\xCF\xD7 <ivan@example.ru>",
         "\xEF\xD4\xDE\xA3\xD4 \xDA\xC1 \xCD\xC1\xCA",
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=KOI8-R\r\nContent-Transfer-Encoding: base64\r\n\r\n"
         "8NLJ18XU\r\n",
         "Иван Петров <ivan@example.ru>", "Отчёт за май", "", true},
        // Korean under its EUC-KR label, with a syllable only Windows-949 has (똠).
        {"euc-kr-text", "Kim <kim@example.kr>", "\x8C\x63\xB9\xE6\xB0\xA2\xC7\xCF",
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=euc-kr\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
         "\xBE\xC8\xB3\xE7\r\n",
         "Kim <kim@example.kr>", "똠방각하", "", true},
        // A file name written raw, in the charset of the text before it.
        {"gb2312-file-name", "Li <li@example.cn>", "\xB8\xBD\xBC\xFE",
         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n--mix\r\n"
         "Content-Type: text/plain; charset=gb2312\r\n\r\n\xC3\xF7\xCC\xEC\xBF\xAA\xBB\xE1\r\n--mix\r\n"
         "Content-Type: application/pdf; name=\"\xB1\xA8\xB8\xE6.pdf\"\r\n"
         "Content-Disposition: attachment; filename=\"\xB1\xA8\xB8\xE6.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
         "JVBERi0xLjQK\r\n--mix--\r\n",
         "Li <li@example.cn>", "附件", "报告.pdf", false},
        // Raw text beside an encoded word.
        {"gb2312-beside-a-word", "Wang <wang@example.cn>", "\xBB\xE1\xD2\xE9 =?utf-8?B?8J+YgA==?=",
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=\"GB2312\"\r\n\r\n\xC3\xF7\xCC\xEC\r\n",
         "Wang <wang@example.cn>", "会议 😀", "", true},
        // UTF-8 stays UTF-8 whatever charset the text declares.
        {"utf8-in-gb2312", "Zoë <zoe@example.org>", "Grüße 日本語",
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=gb2312\r\n\r\n\xC3\xF7\xCC\xEC\r\n",
         "Zoë <zoe@example.org>", "Grüße 日本語", "", true},
        // Without a charset, or in one that writes no header text, raw bytes read as Windows-1252.
        {"cp1252-no-charset", "Andr\xE9 <andre@example.fr>", "Caf\xE9 \x96 na\xEFve", "\r\nPlain text.\r\n",
         "André <andre@example.fr>", "Café – naïve", "", true},
        // A page sent without a charset names its own in a <meta>: the header text reads in it, as
        // the page does. At the top, in 8 bits, by http-equiv on the body's first line.
        {"gbk-page-meta", "\xD5\xC5\xCE\xB0 <zhang@example.cn>", gbkSubject,
         "MIME-Version: 1.0\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head>\r\n"
         "<body>\xC3\xF7\xCC\xEC\xBF\xAA\xBB\xE1</body></html>\r\n",
         "张伟 <zhang@example.cn>", "会议通知 朱镕基", "", true, "明天开会"},
        // A page sent without any Content-Type is read as a page, in the charset its <meta> names.
        {"gbk-page-without-type", "\xD5\xC5\xCE\xB0 <zhang@example.cn>", gbkSubject,
         "\r\n<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head>\r\n"
         "<body>\xC3\xF7\xCC\xEC\xBF\xAA\xBB\xE1</body></html>\r\n",
         "张伟 <zhang@example.cn>", "会议通知 朱镕基", "", true, "明天开会"},
        // The first part of a related set, in Base64, by <meta charset>.
        {"big5-page-related", "\xB3\xAF\xA4j\xA4\xE5 <chan@example.hk>", "\xB7|\xC4\xB3\xB3q\xAA\xBE",
         "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"rel\"\r\n\r\n--rel\r\n"
         "Content-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n\r\n"
         "PGh0bWw+PGhlYWQ+PG1ldGEgY2hhcnNldD0iYmlnNSI+PHRpdGxlPng8L3RpdGxlPjwvaGVhZD48Ym9keT48cD6p+qTRqKM8L3A+\r\n"
         "PC9ib2R5PjwvaHRtbD4=\r\n--rel\r\nContent-Type: image/gif\r\nContent-ID: <dot>\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\nR0lGODlhAQABAAAAACw=\r\n--rel--\r\n",
         "陳大文 <chan@example.hk>", "會議通知", "", false, "明天見"},
        // ISO-2022-JP written raw, escapes and all, as older Japanese mailers write it: read as such
        // whatever the message declares, so the scanner reads it from the header alone too.
        {"iso-2022-jp-raw", "\x1b$B;3EDB@O:\x1b(B <yamada@example.jp>", "\x1b$B2q5D$N$*CN$i$;\x1b(B",
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
         "\x1b$BL@F|\x1b(B\r\n",
         "山田太郎 <yamada@example.jp>", "会議のお知らせ", "", true, "明日"},
        // Its characters written with '"', ',' and "=?" (戎, が, あ) stay characters, beside plain
        // words, an encoded word and a quoted name, in a message without a charset.
        {"iso-2022-jp-marks", "\"\x1b$B$,$4$\"\x1b(B\" <ga@example.jp>", "Re \x1b$B=?$,\x1b(B x =?utf-8?B?8J+YgA==?=",
         "\r\nPlain text.\r\n", "がごあ <ga@example.jp>", "Re 戎が x 😀", "", true},
        // An escape that opens no ISO-2022-JP text is left as it came.
        {"escape-of-a-terminal", "Build <ci@example.org>", "Build \x1b[31mfailed\x1b[0m \x1b$Z",
         "\r\nPlain text.\r\n", "Build <ci@example.org>", "Build \x1b[31mfailed\x1b[0m \x1b$Z", "", true},
        {"cp1252-beside-utf16", "Ren\xE9 <rene@example.fr>", "R\xE9sum\xE9",
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-16\r\nContent-Transfer-Encoding: base64\r\n\r\n"
         "/v8AaABp\r\n",
         "René <rene@example.fr>", "Résumé", "", true},
    };
}

// The whole message as it arrives.
inline std::string Text(const RawHeaderMail& m) {
    return "From: " + m.fromHeader + "\r\nTo: Me <me@example.test>\r\nSubject: " + m.subjectHeader +
           "\r\nMessage-ID: <" + m.id + "@example.org>\r\nDate: Sat, 12 Dec 2026 10:00:00 +0000\r\n" + m.rest;
}

}  // namespace raw_header_mail
