// Status texts, GBK bytes (the ANSI code page of the systems served).
#pragma once

namespace telvane::texts {

// "[AT+CMGF=0\r]超时无应答": timed out without an answer
inline constexpr char kCmgfTimeout[] = "[AT+CMGF=0\r]\xb3\xac\xca\xb1\xce\xde\xd3\xa6\xb4\xf0";
// "[AT+CSCA?\r]超时无应答"
inline constexpr char kCscaTimeout[] = "[AT+CSCA?\r]\xb3\xac\xca\xb1\xce\xde\xd3\xa6\xb4\xf0";
// "短信不能为空": the message must not be empty
inline constexpr char kEmptyMessage[] = "\xb6\xcc\xd0\xc5\xb2\xbb\xc4\xdc\xce\xaa\xbf\xd5";
// "手机号位数错误": wrong number of digits in the mobile number
inline constexpr char kBadNumber[] = "\xca\xd6\xbb\xfa\xba\xc5\xce\xbb\xca\xfd\xb4\xed\xce\xf3";
// "短信中心号码错误": the service-centre number is wrong
inline constexpr char kBadSmsc[] = "\xb6\xcc\xd0\xc5\xd6\xd0\xd0\xc4\xba\xc5\xc2\xeb\xb4\xed\xce\xf3";
// "发送成功": sent successfully
inline constexpr char kSent[] = "\xb7\xa2\xcb\xcd\xb3\xc9\xb9\xa6";
// "发送超时": sending timed out
inline constexpr char kSendTimeout[] = "\xb7\xa2\xcb\xcd\xb3\xac\xca\xb1";
// "标题不能为空": the title must not be empty
inline constexpr char kEmptyTitle[] = "\xb1\xea\xcc\xe2\xb2\xbb\xc4\xdc\xce\xaa\xbf\xd5";
// "Url不能为空": the URL must not be empty
inline constexpr char kEmptyUrl[] = "Url\xb2\xbb\xc4\xdc\xce\xaa\xbf\xd5";
// "手机号必须是11位": the mobile number must have 11 digits
inline constexpr char kNumberNot11[] = "\xca\xd6\xbb\xfa\xba\xc5\xb1\xd8\xd0\xeb\xca\xc7" "11" "\xce\xbb";
// "标题和Url总长超过104字节": title and URL together exceed 104 bytes
inline constexpr char kPushTooLong[] = "\xb1\xea\xcc\xe2\xba\xcd" "Url" "\xd7\xdc\xb3\xa4\xb3\xac\xb9\xfd" "104"
                                       "\xd7\xd6\xbd\xda";
inline constexpr char kCmsError[] = "+CMS ERROR";
inline constexpr char kVersion[] = "4.04-08.05.20";

}  // namespace telvane::texts
