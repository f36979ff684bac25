#pragma once

// Keys of the settings table that several core components share.
namespace zorbel::setting_names {

constexpr const char kContainerCreated[] = "container_created";
// The container password sealed under the PIN (ContainerPinCopy); missing while no PIN is set.
constexpr const char kContainerPinCopy[] = "container_pin_copy";
constexpr const char kCommandTimeout[] = "command_timeout";
constexpr const char kCommandGetVcardTimeout[] = "command_get_vcard_timeout";
constexpr const char kCommandGetChatInfoTimeout[] = "command_get_chat_info_timeout";
constexpr const char kCommandNewUserTimeout[] = "command_new_user_timeout";
constexpr const char kCommandRepeatCodeTimeout[] = "command_repeat_code_timeout";
constexpr const char kCommandChangeLoginPasswordTimeout[] = "command_change_login_password_timeout";

} // namespace zorbel::setting_names
