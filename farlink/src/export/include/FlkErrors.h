/* Farlink's error numbers: FLK_GetLastError returns one of them after a failed
 * call (0 after a successful one), FLK_GetErrorMsg the text beside it. The numbers
 * are fixed; devices' reply statuses are turned into them. */
#ifndef FLK_ERRORS_H
#define FLK_ERRORS_H

/* FLK_ERROR_LIST(X) calls X(number, name, text) once for every number that has a
 * message, in ascending order. A number outside it has the text "Unknown Error". */
#define FLK_ERROR_LIST(X) \
    X(0, FLK_ERR_NONE, "No error") \
    X(1, FLK_ERR_PASSWORD, "User name or password error.") \
    X(2, FLK_ERR_NOT_AUTHORIZED, "Not authorized to do this operation.") \
    X(3, FLK_ERR_NOT_INIT, "SDK is not initialized.") \
    X(4, FLK_ERR_CHANNEL, "Channel number error. There is no corresponding channel number on the device.") \
    X(5, FLK_ERR_OVER_MAX_LINK, "The number of clients connected to the device has exceeded the max limit.") \
    X(6, FLK_ERR_VERSION_MISMATCH, "Version mismatch. SDK version is not matching with the device.") \
    X(7, FLK_ERR_NETWORK_CONNECT, "Failed to connect to the device. The device is off-line, or connection timeout caused by network.") \
    X(8, FLK_ERR_NETWORK_SEND, "Failed to send data to the device.") \
    X(9, FLK_ERR_NETWORK_RECV, "Failed to receive data from the device.") \
    X(10, FLK_ERR_NETWORK_RECV_TIMEOUT, "Timeout when receiving data from the device.") \
    X(11, FLK_ERR_NETWORK_DATA, "The data sent to the device is illegal, or the data received from the device error.  E.g. The input data is not supported by the device for remote configuration.") \
    X(12, FLK_ERR_ORDER, "API calling order error.") \
    X(13, FLK_ERR_OPERATION_NOT_PERMITTED, "Not authorized for this operation.") \
    X(14, FLK_ERR_COMMAND_TIMEOUT, "Executing command on the device is timeout.") \
    X(15, FLK_ERR_SERIAL_PORT, "Serial port number error. The assigned serial port does not exist on the device.") \
    X(16, FLK_ERR_ALARM_PORT, "Alarm port number error.") \
    X(17, FLK_ERR_PARAMETER, "Parameter error. Input or output parameter in the SDK API is NULL.") \
    X(18, FLK_ERR_CHANNEL_EXCEPTION, "Device channel is in exception status.") \
    X(19, FLK_ERR_NO_DISK, "No hard disk on the device, and the operation of recording and hard disk configuration will fail.") \
    X(20, FLK_ERR_DISK_NUMBER, "Hard disk number error. The assigned hard disk number does not exist during hard disk management.") \
    X(21, FLK_ERR_DISK_FULL, "Device hark disk is full.") \
    X(22, FLK_ERR_DISK, "Device hard disk error.") \
    X(23, FLK_ERR_NOT_SUPPORT, "Device does not support this function.") \
    X(24, FLK_ERR_BUSY, "Device is busy.") \
    X(25, FLK_ERR_MODIFY_FAIL, "Failed to modify device parameters.") \
    X(26, FLK_ERR_PASSWORD_FORMAT, "The inputting password format is not correct.") \
    X(27, FLK_ERR_DISK_FORMATTING, "Hard disk is formatting, and the operation cannot be done.") \
    X(28, FLK_ERR_DEVICE_NO_RESOURCE, "Not enough resource on the device.") \
    X(29, FLK_ERR_OPERATION_FAIL, "Device operation failed.") \
    X(30, FLK_ERR_OPEN_LOCAL_AUDIO, "Failed to collect local audio data or to open audio output during voice talk / broadcasting.") \
    X(31, FLK_ERR_VOICE_TALK_OCCUPIED, "Voice talk channel on the device has been occupied.") \
    X(32, FLK_ERR_TIME_INPUT, "Time input is not correct.") \
    X(33, FLK_ERR_NO_PLAYBACK_FILE, "There is no selected file for playback.") \
    X(34, FLK_ERR_CREATE_FILE, "Failed to create a file, during local recording, saving picture, getting configuration file or downloading record file.") \
    X(35, FLK_ERR_OPEN_FILE, "Failed to open a file, when importing configuration file, upgrading device or uploading inquest file. ") \
    X(36, FLK_ERR_OPERATION_PENDING, "The last operation has not been completed.") \
    X(37, FLK_ERR_GET_PLAYED_TIME, "Failed to get the current played time.") \
    X(38, FLK_ERR_PLAY_FAIL, "Failed to start playback.") \
    X(39, FLK_ERR_FILE_FORMAT, "The file format is not correct.") \
    X(40, FLK_ERR_DIRECTORY, "File directory error.") \
    X(41, FLK_ERR_ALLOC_RESOURCE, "Resource allocation error.") \
    X(42, FLK_ERR_AUDIO_MODE, "Sound adapter mode error. Currently opened sound playing mode does not match with the set mode.") \
    X(43, FLK_ERR_BUFFER_TOO_SMALL, "Buffer is not enough.") \
    X(44, FLK_ERR_CREATE_SOCKET, "Create SOCKET error.") \
    X(45, FLK_ERR_SET_SOCKET, "Set SOCKET error.") \
    X(46, FLK_ERR_OVER_SDK_LIMIT, "The number of login or preview connections has exceeded the SDK limitation.") \
    X(47, FLK_ERR_USER_NOT_EXIST, "User doest not exist. The user ID has been logged out or unavailable.") \
    X(48, FLK_ERR_WRITE_FLASH, "Writing FLASH error. Failed to write FLASH during device upgrade.") \
    X(49, FLK_ERR_UPGRADE_FAIL, "Failed to upgrade device. It is caused by network problem or the language mismatch between the device and the upgrade file. ") \
    X(50, FLK_ERR_CARD_ALREADY_INIT, "The decode card has alreadly been initialed.") \
    X(51, FLK_ERR_PLAYER_CALL_FAIL, "Failed to call API of player SDK.") \
    X(52, FLK_ERR_OVER_MAX_USER, "The number of login user has reached the maximum limit.") \
    X(53, FLK_ERR_GET_LOCAL_ADDRESS, "Failed to get the IP address or physical address of local PC.") \
    X(54, FLK_ERR_CHANNEL_NOT_ENCODING, "This channel hasn't started encoding.") \
    X(55, FLK_ERR_IP_MISMATCH, "IP address not match.") \
    X(56, FLK_ERR_MAC_MISMATCH, "MAC address not match") \
    X(57, FLK_ERR_UPGRADE_LANGUAGE_MISMATCH, "The language of upgrading file does not match the language of the device.") \
    X(58, FLK_ERR_OVER_MAX_PLAYER_PORT, "The number of player ports has reached the maximum limit.") \
    X(59, FLK_ERR_BACKUP_NO_SPACE, "No enough space to backup file in backup device.") \
    X(60, FLK_ERR_NO_BACKUP_DEVICE, "No backup device.") \
    X(61, FLK_ERR_PICTURE_BITS, "The color quality seeting of the picture does not match the requirement, and it should be limited to 24.") \
    X(62, FLK_ERR_PICTURE_DIMENSION, "The dimension is over 128x256.") \
    X(63, FLK_ERR_PICTURE_SIZE, "The size of picture is over 100K.") \
    X(64, FLK_ERR_LOAD_PLAYER_SDK, "Failed to load player SDK.") \
    X(65, FLK_ERR_PLAYER_FUNCTION_MISSING, "Can not find the function in player SDK.") \
    X(66, FLK_ERR_LOAD_BOXLINK, "Failed to load the library Boxlink.") \
    X(67, FLK_ERR_BOXLINK_FUNCTION_MISSING, "Can not find the API in Boxlink.") \
    X(68, FLK_ERR_BOXLINK_CALL_FAIL, "Failed to call the API in Boxlink.") \
    X(69, FLK_ERR_AUDIO_MONOPOLIZED, "Sound adapter has been monopolized.") \
    X(70, FLK_ERR_JOIN_MULTICAST, "Failed to join to multicast group.") \
    X(71, FLK_ERR_CREATE_LOG_DIRECTORY, "Failed to create log file directory.") \
    X(72, FLK_ERR_BIND_SOCKET, "Failed to bind socket.") \
    X(73, FLK_ERR_SOCKET_CLOSED, "Socket disconnected. It is caused by network disconnection or destination unreachable.") \
    X(74, FLK_ERR_USER_BUSY_AT_LOGOUT, "The user ID is operating when logout.") \
    X(75, FLK_ERR_LISTEN_FAIL, "Failed to listen") \
    X(76, FLK_ERR_PROGRAM_EXCEPTION, "Sdk program exception") \
    X(77, FLK_ERR_WRITE_FILE, "Failed to write file, during local recording, saving picture or downloading record file.") \
    X(78, FLK_ERR_FORMAT_READ_ONLY_DISK, "Failed to format read-only HD.") \
    X(79, FLK_ERR_USER_NAME_EXISTS, "This user name already exists in the user configuration structure.") \
    X(80, FLK_ERR_IMPORT_DEVICE_TYPE_MISMATCH, "Device type does not match when import configuration.") \
    X(81, FLK_ERR_IMPORT_LANGUAGE_MISMATCH, "Language does not match when import configuration.") \
    X(82, FLK_ERR_IMPORT_VERSION_MISMATCH, "Software version does not match when import configuration.") \
    X(83, FLK_ERR_IP_CHANNEL_OFFLINE, "IP channel is not on-line when previewing.") \
    X(84, FLK_ERR_LOAD_RELAYTAP, "Load Relaytap.dll failed.") \
    X(85, FLK_ERR_LOAD_REMUXLIB, "Load Remuxlib.dll failed") \
    X(86, FLK_ERR_OVER_MAX_IP_CHANNEL, "Exceeds maximum number of connected IP channels.") \
    X(87, FLK_ERR_OVER_MAX_LABEL, "add label or other operation reach the maximum number") \
    X(88, FLK_ERR_INTENSIFIER_MODE, "Image intensifier, parameter mode error. This error may occur when client sets software or hardware parameters. ") \
    X(89, FLK_ERR_CODE_SPLITTER_OFFLINE, "Video integrated platform or code splitter is offline.") \
    X(90, FLK_ERR_BACKING_UP, "Device is backing up.") \
    X(91, FLK_ERR_CHANNEL_NOT_SUPPORT, "Channel not support.") \
    X(92, FLK_ERR_CALIBRATE_LINE, "Calibrate line is invalid.") \
    X(93, FLK_ERR_CALIBRATE_CANCEL_CONFLICT, "Cancel calibrate conflict.") \
    X(94, FLK_ERR_CALIBRATE_POINT_RANGE, "Calibrate point is out of range.") \
    X(95, FLK_ERR_FILTER_RECT, "Filter rect is invalid.") \
    X(96, FLK_ERR_DDNS_NOT_REGISTERED, "The device doesn't register to the DDNS.") \
    X(97, FLK_ERR_DDNS_INTERNAL, "DDNS internal error.") \
    X(98, FLK_ERR_OS_NOT_SUPPORT, "This function don't support this OS.") \
    X(99, FLK_ERR_DECODE_BIND_TWO_DISPLAYS, "Decode channel can not bind two display channel") \
    X(100, FLK_ERR_LOAD_INTERCOM, "Failed to load the Intercom SDK from current directory") \
    X(101, FLK_ERR_NO_UPGRADE_FILE, "No Corrent updatafile") \
    X(102, FLK_ERR_USER_NOT_LOGGED_IN, "user not succ login") \
    X(103, FLK_ERR_LOG_SWITCH_FILE_IN_USE, "It is Using log switch file") \
    X(104, FLK_ERR_PORT_POOL_EXHAUSTED, "Port pool is exhaust") \
    X(105, FLK_ERR_PACKET_TYPE, "This stream packet type is error") \
    X(106, FLK_ERR_IPID_ACCESS_CONFIG, "IPID when IP access configuration is incorrect") \
    X(150, FLK_ERR_DDNS_ALIAS_USED, "The same alias name was used on the DDNS.") \
    X(151, FLK_ERR_INVALID_COMMUNICATION, "Invalid communication") \
    X(152, FLK_ERR_LOGIN_USER_NOT_EXIST, "The user name does not exist") \
    X(153, FLK_ERR_LOGIN_USER_LOCKED, "The user name is locked") \
    X(154, FLK_ERR_LOGIN_IP_LOCKED, "The IP is locked") \
    X(155, FLK_ERR_LOGIN_USER_AND_IP_LOCKED, "The user name and IP are locked") \
    X(165, FLK_ERR_TEST_SERVER_CONNECT, "Device connect test Server failed") \
    X(166, FLK_ERR_NAS_MOUNT_DIRECTORY, "NAS Server Mount failed, Directory is invalid") \
    X(167, FLK_ERR_NAS_MOUNT_RIGHT, "NAS Server Mount failed, User name and password are not matching or has no right") \
    X(168, FLK_ERR_DNS_NOT_CONFIGURED, "Not configure DNS, Domain address may invalid") \
    X(169, FLK_ERR_MAIL_GATEWAY_NOT_CONFIGURED, "Email server GateWay has not configured, mail send may fail") \
    X(170, FLK_ERR_TEST_SERVER_PASSWORD, "User name and Password try to login the test server are not matching") \
    X(171, FLK_ERR_SMTP_CONNECT, "Device and SMTP server connect abnormal") \
    X(172, FLK_ERR_SERVER_CREATE_DIRECTORY, "The User create Directory failed in the Server") \
    X(173, FLK_ERR_SERVER_NO_WRITE_RIGHT, "The User has no write right") \
    X(174, FLK_ERR_IP_CONFLICT, "IP conflict") \
    X(200, FLK_ERR_RAID_NAME_EXISTS, "Existing name.") \
    X(201, FLK_ERR_RAID_OVER_MAX_ARRAY, "Number of arrays has reached its limit.") \
    X(202, FLK_ERR_RAID_OVER_MAX_VIRTUAL_DISK, "Number of virtual disks  has reached its limit.") \
    X(203, FLK_ERR_RAID_VIRTUAL_DISK_SLOT_FULL, "Virtual disk slot is full.") \
    X(204, FLK_ERR_RAID_REBUILD_DISK_ERROR, "Physical disk for rebuilding array is with error status.") \
    X(205, FLK_ERR_RAID_REBUILD_DISK_SPARE, "Physical disk for rebuilding array is specified as spare drive.") \
    X(206, FLK_ERR_RAID_REBUILD_DISK_NOT_IDLE, "Physical disk for rebuilding array is not idle.") \
    X(207, FLK_ERR_RAID_MIGRATE_TYPE, "Unable to migrate from the current array type to the new array type.") \
    X(208, FLK_ERR_RAID_MIGRATE_PAUSED, "The migration operation has been paused.") \
    X(209, FLK_ERR_RAID_MIGRATE_CANCELLED, "The migration operation has been cancelled.") \
    X(210, FLK_ERR_RAID_DELETE_VIRTUAL_DISK_FIRST, "Operation failed! Please delete the virtual disk existed in the array first.") \
    X(211, FLK_ERR_RAID_TARGET_DISK_FUNCTIONAL, "Target physical disk is part of the virtual disk and is functional.") \
    X(212, FLK_ERR_RAID_DISK_ASSIGNED, "Specified physical disk is assigned to a virtual disk.") \
    X(213, FLK_ERR_RAID_DISK_COUNT_LEVEL, "Number of physical disks doesn't fit the specified RAID level.") \
    X(214, FLK_ERR_RAID_VIRTUAL_DISK_FUNCTIONAL, "Specified virtual disk is functional.") \
    X(215, FLK_ERR_RAID_BGA_RUNNING, "BGA is running.") \
    X(216, FLK_ERR_RAID_ATAPI_DRIVE, "Can not create virtual disk with ATAPI drive.") \
    X(217, FLK_ERR_RAID_MIGRATE_NOT_NEEDED, "Migration is not necessary.") \
    X(218, FLK_ERR_RAID_DISK_TYPE_MIXED, "Physical disks are not of the same type.") \
    X(219, FLK_ERR_RAID_NO_VIRTUAL_DISK, "No virtual disk exist on the specified array.") \
    X(220, FLK_ERR_RAID_SPARE_TOO_SMALL, "Disk space is too small to be assigned as spare drive.") \
    X(221, FLK_ERR_RAID_ALREADY_SPARE, "Disk is already assigned as a spare drive for an array.") \
    X(222, FLK_ERR_RAID_DISK_MISSING, "Disk is missing from an array.") \
    X(223, FLK_ERR_RAID_NAME_EMPTY, "Name is empty.") \
    X(224, FLK_ERR_RAID_PARAMETER, "Input param is wrong.") \
    X(225, FLK_ERR_RAID_DISK_NOT_AVAILABLE, "Physics disk is not available") \
    X(226, FLK_ERR_RAID_ARRAY_NOT_AVAILABLE, "Array is not available.") \
    X(227, FLK_ERR_RAID_DISK_NUMBER, "Physics disk number is wrong.") \
    X(228, FLK_ERR_RAID_VIRTUAL_DISK_SMALL, "Virtual disk is small .") \
    X(229, FLK_ERR_RAID_NOT_EXIST, "Raid No exist.") \
    X(230, FLK_ERR_RAID_NOT_SUPPORT, "Operation not support .") \
    X(231, FLK_ERR_RAID_NOT_FUNCTIONAL, "Raid is not functional.") \
    X(232, FLK_ERR_RAID_VIRTUAL_DISK_NODE_MISSING, "Virtual disk device node is no exist.") \
    X(233, FLK_ERR_RAID_SLOT_EXCEEDED, "Slot is exceed.") \
    X(234, FLK_ERR_RAID_VIRTUAL_DISK_NOT_IN_ARRAY, "Virtual disk is not exist in array.") \
    X(235, FLK_ERR_RAID_VIRTUAL_DISK_SLOT, "Virtual disk slot is invalid.") \
    X(236, FLK_ERR_RAID_DISK_NO_SPACE, "Physics disk is no enough space.") \
    X(237, FLK_ERR_RAID_MOVE_NOT_FUNCTIONAL, "Only functional raid can move") \
    X(238, FLK_ERR_RAID_ARRAY_NO_SPACE, "Array is no enough space.") \
    X(239, FLK_ERR_RAID_SCAN_PROCESSING, "Pull disk or scan array is processing.") \
    X(240, FLK_ERR_RAID_16T_NOT_SUPPORT, "Not support 16T.") \
    X(241, FLK_ERR_RAID_ARRAY_FORMATTING, "Array formating.") \
    X(242, FLK_ERR_RAID_THREE_IDLE_DISKS, "at least three idle wheel cfg.") \
    X(300, FLK_ERR_VCA_CONFIG_ID, "Configuration ID is illegal.") \
    X(301, FLK_ERR_VCA_POLYGON, "Polygon does not match requirement.") \
    X(302, FLK_ERR_VCA_RULE_PARAMETER, "Rule parameter is illegal.") \
    X(303, FLK_ERR_VCA_CONFIG_CONFLICT, "Configuration conflict.") \
    X(304, FLK_ERR_VCA_CALIBRATE_NOT_READY, "Calibration not ready.") \
    X(305, FLK_ERR_VCA_CAMERA_PARAMETER, "Camera parameter is illegal.") \
    X(306, FLK_ERR_VCA_TILT_TOO_SMALL, "Not tilt enough, not fit to calibrate.") \
    X(307, FLK_ERR_VCA_CALIBRATE, "Calibration error.") \
    X(308, FLK_ERR_VCA_CALIBRATE_CALCULATE, "Failed to calculate camera calibration parameter.") \
    X(309, FLK_ERR_VCA_CALIBRATE_LINE_RANGE, "The input calibrating line exceeds the external rectangle sample.") \
    X(310, FLK_ERR_VCA_ENTER_RULE_NOT_READY, "Enter rule not ready.") \
    X(311, FLK_ERR_VCA_NO_LANE_IN_RULE, "It does not include lane in the traffic event rule (especial for traffic jam or driving against the traffic).") \
    X(312, FLK_ERR_VCA_LANE_NOT_READY, "Lane not ready.") \
    X(313, FLK_ERR_VCA_RULE_TWO_DIRECTIONS, "There are two different directions in event rule.") \
    X(314, FLK_ERR_VCA_LANE_RULE_CONFLICT, "The lane conflicts with the data rule. ") \
    X(315, FLK_ERR_VCA_EVENT_TYPE, "Event type is not support.") \
    X(316, FLK_ERR_VCA_LANE_NO_DIRECTION, "Lane has not direction.") \
    X(317, FLK_ERR_VCA_SIZE_FILTER, "Size filter is error.") \
    X(318, FLK_ERR_VCA_FEATURE_NO_FACE, "Picture of feature point location has not face.") \
    X(319, FLK_ERR_VCA_FEATURE_TOO_SMALL, "Picture of feature point location is too small.") \
    X(320, FLK_ERR_VCA_DETECT_NO_FACE, "Picture of single detect has not face.") \
    X(321, FLK_ERR_VCA_MODEL_FACE_SMALL, "Face is too small when modeling.") \
    X(322, FLK_ERR_VCA_MODEL_FACE_QUALITY, "Face quality is too bad when modeling.") \
    X(323, FLK_ERR_VCA_KEY_PARAMETER, "Key parameter is error.") \
    X(324, FLK_ERR_VCA_CALIBRATE_DATA, "Calibrate data is error.") \
    X(325, FLK_ERR_VCA_CALIBRATE_DISABLE, "Disable calibrate has failed.") \
    X(326, FLK_ERR_VCA_FILTER_SCALE, "Filter scale is out range.") \
    X(327, FLK_ERR_VCA_REGION_TOO_BIG, "Region is too big.") \
    X(328, FLK_ERR_VCA_FACE_PARAMETER, "Face recognition parameter error.") \
    X(329, FLK_ERR_VCA_CONFIG_FILE_CONFLICT, "Config file conflict.") \
    X(330, FLK_ERR_VCA_FR_FEATURE_LOCATE, "Feature points location is error in face recognition.") \
    X(331, FLK_ERR_VCA_FR_IMAGE_QUALITY, "Image quality assessment is error in face recognition.") \
    X(332, FLK_ERR_VCA_FR_FEATURE_MATCH, "Feature extract & match error in face recognition.") \
    X(333, FLK_ERR_VCA_DETECT_CONFIDENCE_LOW, "Detection confidence is too low in feature points location.") \
    X(334, FLK_ERR_VCA_CONFIDENCE_LOW, "Confidence is too low in feature points location.") \
    X(335, FLK_ERR_VCA_MODEL_SIZE, "Size of model data error.") \
    X(336, FLK_ERR_VCA_MODEL_VERSION, "Model version is error.") \
    X(337, FLK_ERR_VCA_FR_FACE_DETECT, "Face detection error in face recognition.") \
    X(338, FLK_ERR_VCA_FACE_ATTRIBUTE, "Face attribute normalize error.") \
    X(339, FLK_ERR_VCA_FACE_ANALYSIS, "Face analysis failed.") \
    X(340, FLK_ERR_VCA_PUSTREAM_VERSION, "Pustream device version is error.") \
    X(341, FLK_ERR_VCA_PUSTREAM_EXISTS, "The pustream has existence.") \
    X(342, FLK_ERR_VCA_RETRIEVAL_CONNECT, "Failed to connect face retrieval device.") \
    X(343, FLK_ERR_VCA_STORAGE_FULL, "Storage space is insufficient.") \
    X(344, FLK_ERR_VCA_DATABASE_CONNECT, "Failed to connect database.") \
    X(345, FLK_ERR_VCA_DATABASE_PASSWORD, "Username or password is error for database.") \
    X(346, FLK_ERR_VCA_IMAGE_DECODE, "Failed to decode image.") \
    X(347, FLK_ERR_VCA_IMAGE_RESOLUTION, "Image resolution is unreasonable.") \
    X(348, FLK_ERR_VCA_CHANNEL_WORK_MODE, "Channel work mode error.") \
    X(400, FLK_ERR_RTSP_NONE, "RTSP no error.") \
    X(401, FLK_ERR_RTSP_NOT_AUTHORIZED, "RTSP no authorization.") \
    X(402, FLK_ERR_RTSP_ALLOC_RESOURCE, "RTSP alloc resource fail.") \
    X(403, FLK_ERR_RTSP_PARAMETER, "RTSP parameter error.") \
    X(404, FLK_ERR_RTSP_URL_NOT_FOUND, "RTSP can't find the url.") \
    X(405, FLK_ERR_RTSP_UNDEFINED_405, "RTSP no defined.") \
    X(406, FLK_ERR_RTSP_USER_STOP, "RTSP user force stop.") \
    X(407, FLK_ERR_RTSP_GET_PORT, "RTSP port getting error.") \
    X(408, FLK_ERR_RTSP_UNDEFINED_408, "RTSP no defined.") \
    X(409, FLK_ERR_RTSP_UNDEFINED_409, "RTSP no defined.") \
    X(410, FLK_ERR_RTSP_DESCRIBE, "RTSP DECRIBE communicate error.") \
    X(411, FLK_ERR_RTSP_DESCRIBE_SEND_TIMEOUT, "Sending RTSP DECRIBE is timeout.") \
    X(412, FLK_ERR_RTSP_DESCRIBE_SEND, "Failed to send RTSP DECRIBE.") \
    X(413, FLK_ERR_RTSP_DESCRIBE_RECV_TIMEOUT, "Receiving RTSP DECRIBE is timeout.") \
    X(414, FLK_ERR_RTSP_DESCRIBE_RECV_DATA, "Receiving data of RTSP DECRIBE error.") \
    X(415, FLK_ERR_RTSP_DESCRIBE_RECV, "Failed to receive RTSP DECRIBE.") \
    X(416, FLK_ERR_RTSP_DESCRIBE_SERVER, "RTSP DECRIBE device returns the error.") \
    X(417, FLK_ERR_RTSP_UNDEFINED_417, "RTSP no defined.") \
    X(418, FLK_ERR_RTSP_UNDEFINED_418, "RTSP no defined.") \
    X(419, FLK_ERR_RTSP_UNDEFINED_419, "RTSP no defined.") \
    X(420, FLK_ERR_RTSP_SETUP, "RTSP SETUP communicate error.") \
    X(421, FLK_ERR_RTSP_SETUP_SEND_TIMEOUT, "Sending RTSP SETUP is timeout.") \
    X(422, FLK_ERR_RTSP_SETUP_SEND, "Sending RTSP SETUP error.") \
    X(423, FLK_ERR_RTSP_SETUP_RECV_TIMEOUT, "Receiving RTSP SETUP is timeout.") \
    X(424, FLK_ERR_RTSP_SETUP_RECV_DATA, "Receiving data of RTSP SETUP error.") \
    X(425, FLK_ERR_RTSP_SETUP_RECV, "Failed to receive RTSP SETUP.") \
    X(426, FLK_ERR_RTSP_OVER_MAX_CONNECTION, "It exceeds the max connection number of server. or server has not enough resource.") \
    X(427, FLK_ERR_RTSP_SETUP_SERVER, "RTSP SETUP device returns the error.") \
    X(428, FLK_ERR_RTSP_UNDEFINED_428, "RTSP no defined.") \
    X(429, FLK_ERR_RTSP_UNDEFINED_429, "RTSP no defined.") \
    X(430, FLK_ERR_RTSP_PLAY, "RTSP PLAY communicate error.") \
    X(431, FLK_ERR_RTSP_PLAY_SEND_TIMEOUT, "Sending RTSP PLAY is timeout.") \
    X(432, FLK_ERR_RTSP_PLAY_SEND, "Sending RTSP PLAY error.") \
    X(433, FLK_ERR_RTSP_PLAY_RECV_TIMEOUT, "Receiving RTSP PLAY is timeout.") \
    X(434, FLK_ERR_RTSP_PLAY_RECV_DATA, "Receiving data of RTSP PLAY error.") \
    X(435, FLK_ERR_RTSP_PLAY_RECV, "Failed to receive RTSP PLAY.") \
    X(436, FLK_ERR_RTSP_PLAY_SERVER, "RTSP PLAY device returns the error.") \
    X(437, FLK_ERR_RTSP_UNDEFINED_437, "RTSP no defined.") \
    X(438, FLK_ERR_RTSP_UNDEFINED_438, "RTSP no defined.") \
    X(439, FLK_ERR_RTSP_UNDEFINED_439, "RTSP no defined.") \
    X(440, FLK_ERR_RTSP_TEARDOWN, "RTSP TEARDOWN communicate error.") \
    X(441, FLK_ERR_RTSP_TEARDOWN_SEND_TIMEOUT, "Sending RTSP TEARDOWN is timeout.") \
    X(442, FLK_ERR_RTSP_TEARDOWN_SEND, "Sending RTSP TEARDOWN error.") \
    X(443, FLK_ERR_RTSP_TEARDOWN_RECV_TIMEOUT, "Receiving RTSP TEARDOWN is timeout.") \
    X(444, FLK_ERR_RTSP_TEARDOWN_RECV_DATA, "Receiving data of RTSP TEARDOWN error.") \
    X(445, FLK_ERR_RTSP_TEARDOWN_RECV, "Failed to receive RTSP TEARDOWN.") \
    X(446, FLK_ERR_RTSP_TEARDOWN_SERVER, "RTSP TEARDOWN device returns the error.") \
    X(500, FLK_ERR_PLAYER_NONE, "no error") \
    X(501, FLK_ERR_PLAYER_PARAMETER, "input parameter is invalid") \
    X(502, FLK_ERR_PLAYER_ORDER, "The order of the function to be called is error") \
    X(503, FLK_ERR_PLAYER_TIMER, "Create multimedia clock failed") \
    X(504, FLK_ERR_PLAYER_DECODE_VIDEO, "Decode video data failed") \
    X(505, FLK_ERR_PLAYER_DECODE_AUDIO, "Decode audio data failed") \
    X(506, FLK_ERR_PLAYER_ALLOC_MEMORY, "Allocate memory failed") \
    X(507, FLK_ERR_PLAYER_OPEN_FILE, "Open the file failed") \
    X(508, FLK_ERR_PLAYER_CREATE_THREAD, "Create thread or event failed") \
    X(509, FLK_ERR_PLAYER_CREATE_DDRAW, "Create DirectDraw object failed") \
    X(510, FLK_ERR_PLAYER_CREATE_OFFSCREEN, "failed when creating off-screen surface") \
    X(511, FLK_ERR_PLAYER_BUFFER_OVERFLOW, "buffer is overflow") \
    X(512, FLK_ERR_PLAYER_CREATE_SOUND, "failed when creating audio device") \
    X(513, FLK_ERR_PLAYER_SET_VOLUME, "Set volume failed") \
    X(514, FLK_ERR_PLAYER_FILE_ONLY, "The function only support play file") \
    X(515, FLK_ERR_PLAYER_STREAM_ONLY, "The function only support play stream") \
    X(516, FLK_ERR_PLAYER_SYSTEM_NOT_SUPPORT, "System not support") \
    X(517, FLK_ERR_PLAYER_FILE_HEADER, "No file header") \
    X(518, FLK_ERR_PLAYER_VERSION, "The version of decoder and encoder is not adapted") \
    X(519, FLK_ERR_PLAYER_INIT_DECODER, "Initialize decoder failed") \
    X(520, FLK_ERR_PLAYER_FILE_UNKNOWN, "The file data is unknown") \
    X(521, FLK_ERR_PLAYER_INIT_DECODER2, "Initialize decoder failed") \
    X(522, FLK_ERR_PLAYER_BLT, "Blt failed") \
    X(523, FLK_ERR_PLAYER_UPDATE, "Update failed") \
    X(524, FLK_ERR_PLAYER_OPEN_FILE_MULTI, "openfile error, streamtype is multi") \
    X(525, FLK_ERR_PLAYER_OPEN_FILE_VIDEO, "openfile error, streamtype is video") \
    X(526, FLK_ERR_PLAYER_JPEG_COMPRESS, "JPEG compress error") \
    X(527, FLK_ERR_PLAYER_FILE_VERSION, "Don't support the version of this file") \
    X(528, FLK_ERR_PLAYER_EXTRACT_VIDEO, "extract video data failed") \
    X(600, FLK_ERR_AUDIO_NONE, "no error") \
    X(601, FLK_ERR_AUDIO_NOT_SUPPORT, "not support") \
    X(602, FLK_ERR_AUDIO_ALLOC_MEMORY, "alloc memery error") \
    X(603, FLK_ERR_AUDIO_PARAMETER, "param error") \
    X(604, FLK_ERR_AUDIO_ORDER, "call order error") \
    X(605, FLK_ERR_AUDIO_NO_DEVICE, "can not find device error") \
    X(606, FLK_ERR_AUDIO_OPEN_DEVICE, "open device error") \
    X(607, FLK_ERR_AUDIO_NO_CONTEXT, "no context error") \
    X(608, FLK_ERR_AUDIO_NO_WAV_FILE, "no Wav file error") \
    X(609, FLK_ERR_AUDIO_TYPE, "invalid type error") \
    X(610, FLK_ERR_AUDIO_ENCODE, "encode fail error") \
    X(611, FLK_ERR_AUDIO_DECODE, "decode fail error") \
    X(612, FLK_ERR_AUDIO_PLAYBACK, "play back error") \
    X(613, FLK_ERR_AUDIO_DENOISE, "denoise fail error") \
    X(678, FLK_ERR_QOS_MIN_INTERVAL, "schedparams bad minimum interval") \
    X(679, FLK_ERR_QOS_FRACTION, "schedparams bad fraction") \
    X(680, FLK_ERR_QOS_BANDWIDTH, "schedparams invalid bandwidth") \
    X(687, FLK_ERR_QOS_PACKET_TOO_BIG, "packet too big") \
    X(688, FLK_ERR_QOS_PACKET_LENGTH, "packet length error") \
    X(689, FLK_ERR_QOS_PACKET_VERSION, "packet version error") \
    X(690, FLK_ERR_QOS_PACKET_UNKNOWN, "packet unknow") \
    X(695, FLK_ERR_QOS_OUT_OF_MEMORY, "outtofmem") \
    X(696, FLK_ERR_QOS_NOT_INIT, "lib not initialized") \
    X(697, FLK_ERR_QOS_SESSION_NOT_FOUND, "session net found") \
    X(698, FLK_ERR_QOS_ARGUMENT, "invalid arguments") \
    X(699, FLK_ERR_QOS, "qos error") \
    X(700, FLK_ERR_QOS_NONE, "no error") \
    X(711, FLK_ERR_WALL_TRUNK_SUBSYSTEM, "sub system has been used as trunk line") \
    X(712, FLK_ERR_WALL_MIXED_JOINT, "mixed jointing is not allowed") \
    X(713, FLK_ERR_WALL_SWITCH_DISPLAY, "can not switch display channel") \
    X(714, FLK_ERR_WALL_DECODE_BIG_SCREEN, "decode resource had been used by big screen") \
    X(715, FLK_ERR_WALL_OTHER_SUBSYSTEM_DECODE, "can not use other sub systems' decode resource") \
    X(716, FLK_ERR_WALL_DISPLAY_SWITCHING, "display mode is switching") \
    X(717, FLK_ERR_WALL_SCENE_IN_USE, "scene is using") \
    X(718, FLK_ERR_WALL_NO_DECODE_RESOURCE, "no enough decode resource") \
    X(719, FLK_ERR_WALL_NO_FREE_SHOW_RESOURCE, "no enough free show resource") \
    X(720, FLK_ERR_WALL_NO_VIDEO_MEMORY, "no enough video memory") \
    X(721, FLK_ERR_WALL_OVER_MAX_VIDEO, "reach max video number") \
    X(722, FLK_ERR_WALL_FREE_SHOW_COVER, "window can not cover free show window and normal window") \
    X(723, FLK_ERR_WALL_FREE_SHOW_SPLIT, "free show window can not split") \
    X(724, FLK_ERR_WALL_FREE_SHOW_NOT_SUPPORT, "the window not support free show") \
    X(725, FLK_ERR_WALL_TRANSPARENT_SPLIT, "transparent window not support split") \
    X(726, FLK_ERR_WALL_SPLIT_TRANSPARENT, "split window not support transparent") \
    X(727, FLK_ERR_WALL_OVER_MAX_LOGO, "reach max logo number") \
    X(728, FLK_ERR_WALL_OVER_MAX_WINDOW_LOOP, "reach max window loop number") \
    X(800, FLK_ERR_NVR_NETWORK_ABILITY, "Over the ability of the device network.") \
    X(801, FLK_ERR_NVR_LOCK_RECORDING, "Can't lock because the file being record.") \
    X(802, FLK_ERR_NVR_FORMAT_SMALL_DISK, "Can't format little disk.") \
    X(803, FLK_ERR_NVR_REMOTE_DISCONNECT, "Remote disconnect.") \
    X(804, FLK_ERR_NVR_SPARE_ADD_SPARE, "Redaunt device can't add redaunt device.") \
    X(805, FLK_ERR_NVR_BACKUP_DISK, "Backup disk exception.") \
    X(806, FLK_ERR_NVR_SPARE_NETWORK_LIMIT, "Redaunt device is up to limite network.") \
    X(807, FLK_ERR_NVR_ADDED_SPARE_IS_WORKER, "Added redaunt device is work device.") \
    X(808, FLK_ERR_NVR_ADD_ORDER, "Added order is wrong.") \
    X(809, FLK_ERR_NVR_WORKER_ADD_WORKER, "Work device can't add work device.") \
    X(810, FLK_ERR_NVR_WORKER_CVR_SERVICE, "Work device cvr service exception.") \
    X(811, FLK_ERR_NVR_SPARE_CVR_SERVICE, "Redaunt device cvr service exception.") \
    X(812, FLK_ERR_NVR_ADDED_WORKER_IS_SPARE, "Added work device is redaunt device.") \
    X(813, FLK_ERR_NVR_PERFORMANCE_LIMIT, "Perormance limit") \
    X(814, FLK_ERR_NVR_DEVICE_EXISTS, "Added device exist.") \
    X(815, FLK_ERR_NVR_INQUEST_RESUMING, "Inquest resuming.") \
    X(816, FLK_ERR_NVR_RECORD_BACKING_UP, "Record backuping`.") \
    X(817, FLK_ERR_NVR_DISK_PLAYING, "Disk playing.") \
    X(818, FLK_ERR_NVR_INQUEST_STARTED, "Inquest started.") \
    X(819, FLK_ERR_NVR_LOCAL_OPERATING, "Local operating") \
    X(820, FLK_ERR_NVR_INQUEST_NOT_STARTED, "Inquest not start.") \
    X(821, FLK_ERR_NVR_CHANNEL_AUDIO_BIND, "chan bind aduio error or no bind.") \
    X(901, FLK_ERR_MATRIX_WINDOW_INDEX, "screen win index error") \
    X(902, FLK_ERR_MATRIX_WINDOW_LAYER, "screen win layer error") \
    X(903, FLK_ERR_MATRIX_WINDOW_BLOCKS, "screen win block num error") \
    X(904, FLK_ERR_MATRIX_OUTPUT_RESOLUTION, "screen output resolution error") \
    X(905, FLK_ERR_MATRIX_LAYOUT, "screen layout error") \
    X(906, FLK_ERR_MATRIX_INPUT_RESOLUTION, "screen input resolution error") \
    X(907, FLK_ERR_MATRIX_SUB_DEVICE_OFFLINE, "sub device is off-line") \
    X(908, FLK_ERR_MATRIX_NO_FREE_DECODE_CHANNEL, "no free decode channel") \
    X(909, FLK_ERR_MATRIX_NO_WINDOW_RESOURCE, "no enough resource for opening window") \
    X(910, FLK_ERR_MATRIX_ORDER, "operate order error") \
    X(911, FLK_ERR_MATRIX_PLAN_PLAYING, "plan is playing error") \
    X(912, FLK_ERR_MATRIX_DECODER_IN_USE, "decoder is using") \
    X(913, FLK_ERR_MATRIX_OUTPUT_BOARD_OVERFLOW, "data of output board overflow") \
    X(914, FLK_ERR_MATRIX_SAME_USER_NAME, "There are same user names in the config") \
    X(915, FLK_ERR_MATRIX_USER_NAME_CHARACTER, "Invalid character in the user name") \
    X(916, FLK_ERR_MATRIX_IN_USE, "Matrix is using, can not config matrix") \
    X(917, FLK_ERR_MATRIX_CHANNEL_TYPE_MISMATCH, "Matrix output channel type is different from device input channel type") \
    X(918, FLK_ERR_MATRIX_INPUT_BOUND_ELSEWHERE, "Input channel is binded with the other matrix") \
    X(919, FLK_ERR_MATRIX_OUTPUT_CHANNEL_COUNT, "Used output channel number is more than binded output channel number") \
    X(920, FLK_ERR_MATRIX_SIGNAL_OVERFLOW, "Signal number is overflow") \
    X(921, FLK_ERR_MATRIX_SIGNAL_IN_USE, "Input channel(signal)is using") \
    X(922, FLK_ERR_MATRIX_MANAGER_LOGGED_IN, "Manager login ,operate failed") \
    X(923, FLK_ERR_MATRIX_USER_LOGGED_IN, "The user already login,operate failed") \
    X(924, FLK_ERR_MATRIX_PLAN_INIT, "Plan is init,operate failed") \
    X(925, FLK_ERR_MATRIX_BASEMAP_SIZE, "Size of the basemap is not match") \
    X(926, FLK_ERR_MATRIX_WINDOW_BUSY, "The window is executing another action, the operate failed") \
    X(927, FLK_ERR_MATRIX_SIGNAL_WINDOWS, "There are too many windows base on this signal.") \
    X(928, FLK_ERR_MATRIX_SIGNAL_ENLARGE, "can not enlarge signal to the specified times") \
    X(929, FLK_ERR_MATRIX_SIGNAL_CROSS_SCREEN, "one signal can not cross screen two times") \
    X(930, FLK_ERR_MATRIX_UHD_SIGNAL_WINDOW, "ultra HD signal can not on window two times") \
    X(951, FLK_ERR_MATRIX_OVER_MAX_OVERLAP, "Reach max allowed window overlap number") \
    X(952, FLK_ERR_TRANSCODE_STREAM_AND_CHANNEL, "Stream ID and channel cannot be valid both") \
    X(953, FLK_ERR_NO_ZERO_CHANNEL, "Device does not have zero channel") \
    X(956, FLK_ERR_TRANSCODE_STREAM_ID_NOT_EXIST, "Stream ID does not exist") \
    X(957, FLK_ERR_TRANSCODE_NOT_STARTED, "Transcoding has not started") \
    X(958, FLK_ERR_TRANSCODE_OVER_MAX_STREAM_ID, "Reach max stream ID number") \
    X(959, FLK_ERR_WORKMODE_MISMATCH, "Work mode mismatch") \
    X(960, FLK_ERR_WORKMODE_ALREADY, "Already work in the selected mode") \
    X(961, FLK_ERR_DEVICE_PROGRESSING, "Device is progressing") \
    X(962, FLK_ERR_PASSIVE_TRANSCODING, "Passive transcoding") \
    X(1000, FLK_ERR_ABILITY_NOT_SUPPORT, "not support ability") \
    X(1001, FLK_ERR_ABILITY_BUFFER, "no enough buf") \
    X(1002, FLK_ERR_ABILITY_NO_LOCAL_XML, "can not find local xml") \
    X(1003, FLK_ERR_ABILITY_LOAD_LOCAL_XML, "load local xml error") \
    X(1004, FLK_ERR_ABILITY_DATA_FORMAT, "device ability data format error") \
    X(1005, FLK_ERR_ABILITY_TYPE, "ability type error,analyze library not support this type") \
    X(1006, FLK_ERR_ABILITY_XML_NODE, "xml ability node format error") \
    X(1007, FLK_ERR_ABILITY_PARAMETER, "input parameter error") \
    X(1100, FLK_ERR_PLATFORM_USER_ID, "Verification platform Userid Error") \
    X(1101, FLK_ERR_TRANSPARENT_CHANNEL_OPEN, "Operation failed because of the transparent channel is open") \
    X(1102, FLK_ERR_UPGRADE_IN_PROGRESS, "Upgrade failed,because device is already being upgraded") \
    X(1201, FLK_ERR_ALARMHOST_SEARCHING_MODULE, "device is searching external module") \
    X(1202, FLK_ERR_ALARMHOST_REGISTERING_MODULE, "device is registering external module") \
    X(1203, FLK_ERR_ALARMHOST_GETTING_ZONES, "it is getting zooms") \
    X(1204, FLK_ERR_ALARMHOST_GETTING_TRIGGERS, "it is getting trigger list") \
    X(1205, FLK_ERR_ALARMHOST_ARMED, "armed status") \
    X(1206, FLK_ERR_ALARMHOST_PROGRAM_MODE, "program mode status") \
    X(1207, FLK_ERR_ALARMHOST_WALK_TEST_MODE, "walk test mode status") \
    X(1208, FLK_ERR_ALARMHOST_BYPASS, "bypass status") \
    X(1209, FLK_ERR_ALARMHOST_DISABLED, "disable status") \
    X(1210, FLK_ERR_ALARMHOST_ZONE_NOT_SUPPORT, "zoom not support") \
    X(1211, FLK_ERR_ALARMHOST_MODULE_ADDRESS, "not support modify module address") \
    X(1212, FLK_ERR_ALARMHOST_MODULE_UNREGISTERED, "unregistered module") \
    X(1213, FLK_ERR_ALARMHOST_SUBSYSTEM_SELF, "public subsystem associate self") \
    X(1214, FLK_ERR_ALARMHOST_OVER_MAX_SUBSYSTEM, "exceeds associate subsystem max number") \
    X(1215, FLK_ERR_ALARMHOST_SUBSYSTEM_ASSOCIATED, "subsystem be associated by the public subsystem") \
    X(1216, FLK_ERR_ALARMHOST_ZONE_FAULT, "zoom is fault status") \
    X(1217, FLK_ERR_ALARMHOST_TRIGGER_SAME_EVENT, "same event in trigger on and trigger off") \
    X(1400, FLK_ERR_ITC_OVER_MAX_LANE, "Lane number exceed") \
    X(1401, FLK_ERR_ITC_OVER_MAX_AREA, "Area exceed") \
    X(1402, FLK_ERR_ITC_LIGHT_PARAMETER, "Light parameter error") \
    X(1403, FLK_ERR_ITC_LANE_LINE, "Lane line invalid") \
    X(1404, FLK_ERR_ITC_STOP_LINE, "Stop line invalid") \
    X(1405, FLK_ERR_ITC_SIDE_LINE, "Left or right line invalid") \
    X(1406, FLK_ERR_ITC_LANE_NUMBER_REPEAT, "Lane NO. repeat") \
    X(1407, FLK_ERR_ITC_AREA, "Area invalid") \
    X(1408, FLK_ERR_ITC_OVER_MAX_LIGHT, "Light number exceed") \
    X(1409, FLK_ERR_ITC_SUBLIGHT_NUMBER, "Sublight number invalid") \
    X(1410, FLK_ERR_ITC_LIGHT_AREA_SIZE, "Light area size invalid") \
    X(1411, FLK_ERR_ITC_LIGHT_COLOR, "Light color invalid") \
    X(1412, FLK_ERR_ITC_LIGHT_DIRECTION, "Light direction invalid") \
    X(1413, FLK_ERR_ITC_NO_IO_ABILITY, "Lack of IO Ablity") \
    X(1414, FLK_ERR_ITC_FTP_PORT, "FTP port error") \
    X(1415, FLK_ERR_ITC_FTP_DIRECTORY, "FTP catalogue error") \
    X(1416, FLK_ERR_ITC_FTP_UPLOAD_TYPE, "FTP upload type error") \
    X(1417, FLK_ERR_ITC_FLASH_WRITE, "Setting param flash write error") \
    X(1418, FLK_ERR_ITC_FLASH_READ, "Getting param flash read error") \
    X(1419, FLK_ERR_ITC_PIC_NAME_DELIMITER, "Pic name delimiter error") \
    X(1420, FLK_ERR_ITC_PIC_NAME_ITEM, "Pic name item error") \
    X(1421, FLK_ERR_ITC_PLATE_RECOGNIZE_TYPE, "Plate recognize type error") \
    X(1422, FLK_ERR_ITC_CAPTURE_TIMES, "Capture times error") \
    X(1423, FLK_ERR_ITC_LOOP_DISTANCE, "Loop distance error") \
    X(1424, FLK_ERR_ITC_LOOP_INPUT_STATUS, "Loop input status error") \
    X(1425, FLK_ERR_ITC_IO_CONFLICT, "Related IO conflict") \
    X(1426, FLK_ERR_ITC_INTERVAL_TIME, "Interval time error") \
    X(1427, FLK_ERR_ITC_SIGN_SPEED, "Sign speed error") \
    X(1428, FLK_ERR_ITC_FLIP_IN_USE, "Flip is used") \
    X(1429, FLK_ERR_ITC_LANE_NUMBER, "Related lane number error") \
    X(1430, FLK_ERR_ITC_TRIGGER_MODE, "Trigger mode error") \
    X(1431, FLK_ERR_ITC_DELAY_TIME, "Delay time error") \
    X(1432, FLK_ERR_ITC_OVER_MAX_RS485, "Exceed RS485 count") \
    X(1433, FLK_ERR_ITC_RADAR_TYPE, "Radar type error") \
    X(1434, FLK_ERR_ITC_RADAR_ANGLE, "Radar angle error") \
    X(1435, FLK_ERR_ITC_RADAR_SPEED_TIME, "Radar speed valid time error") \
    X(1436, FLK_ERR_ITC_RADAR_LINE_CORRECT, "Radar line correct error") \
    X(1437, FLK_ERR_ITC_RADAR_CONST_CORRECT, "Radar const correct error") \
    X(1438, FLK_ERR_ITC_RECORD_PARAMETER, "Record param error") \
    X(1439, FLK_ERR_ITC_LIGHT_NUMBER_PARAMETER, "Light number and other param error") \
    X(1440, FLK_ERR_ITC_LIGHT_NUMBER_REGION, "Light number and detection region error") \
    X(1441, FLK_ERR_ITC_PLATE_PROVINCE, "Plate recognize Province param error") \
    X(1442, FLK_ERR_ITC_IO_SPEED_TIMEOUT, "IO Speed TimeOut Param error") \
    X(1443, FLK_ERR_ITC_NTP_TIMEZONE, "NTP TimeZone Param error") \
    X(1444, FLK_ERR_ITC_NTP_INTERVAL, "NTP Interval Time error") \
    X(1445, FLK_ERR_ITC_NETWORK_CARD_COUNT, "Network Card Num error") \
    X(1446, FLK_ERR_ITC_DEFAULT_ROUTE, "Default Route error") \
    X(1447, FLK_ERR_ITC_BONDING_MODE, "Banding Work Mode error") \
    X(1448, FLK_ERR_ITC_SLAVE_CARD, "Slave Card error") \
    X(1449, FLK_ERR_ITC_PRIMARY_CARD, "Primary Card error") \
    X(1450, FLK_ERR_ITC_DHCP_AND_PPPOE, "DHCP and PPOE not Meanwhile start") \
    X(1451, FLK_ERR_ITC_NET_INTERFACE, "Net Interface invalid") \
    X(1452, FLK_ERR_ITC_MTU, "MTU Param invalid") \
    X(1453, FLK_ERR_ITC_NETMASK, "Netmask address invalid") \
    X(1454, FLK_ERR_ITC_IP_ADDRESS, "IP address invalid") \
    X(1455, FLK_ERR_ITC_MULTICAST_ADDRESS, "Multicast IP address invalid") \
    X(1456, FLK_ERR_ITC_GATEWAY, "Gateway address invalid") \
    X(1457, FLK_ERR_ITC_DNS, "DNS Param invalid") \
    X(1458, FLK_ERR_ITC_ALARMHOST_IP, "AlarmHost IP invalid") \
    X(1459, FLK_ERR_ITC_IP_CONFLICT, "IP address Conflict") \
    X(1460, FLK_ERR_ITC_MULTI_SEGMENT, "IP not support Multi Network segment") \
    X(1461, FLK_ERR_ITC_NET_PORT, "NetPort param error") \
    X(1462, FLK_ERR_ITC_PPPOE_NOT_SUPPORT, "Unsupport PPPOE") \
    X(1463, FLK_ERR_ITC_DOMAIN_NOT_SUPPORT, "Not Support Domain Name") \
    X(1464, FLK_ERR_ITC_SPEED_NOT_ENABLED, "Speed Not Enabled") \
    X(1465, FLK_ERR_ITC_IO_STATUS, "IO Status invalid") \
    X(1466, FLK_ERR_ITC_BURST_INTERVAL, "Burst Interval invalid") \
    X(1467, FLK_ERR_ITC_RESERVE_MODE, "Reserve Mode invalid") \
    X(1468, FLK_ERR_ITC_LANE_NO, "Lane No error") \
    X(1469, FLK_ERR_ITC_COIL_AREA_TYPE, "Coil Area Type error") \
    X(1470, FLK_ERR_ITC_TRIGGER_AREA, "Trigger Area Param error") \
    X(1471, FLK_ERR_ITC_SPEED_LIMIT, "Speed Limit Param error") \
    X(1472, FLK_ERR_ITC_LANE_PROTOCOL, "Lane Protocol Type error") \
    X(1473, FLK_ERR_ITC_CAPTURE_INTERVAL_TYPE, "Capture Interval Type error") \
    X(1474, FLK_ERR_ITC_CAPTURE_INTERVAL_DISTANCE, "Capture Interval Distance error") \
    X(1475, FLK_ERR_ITC_RS485_DEVICE_TYPE, "Rs485 Associate DevType error") \
    X(1476, FLK_ERR_ITC_RS485_LANE, "Rs485 Associate LaneNo error") \
    X(1477, FLK_ERR_ITC_LANE_MULTI_RS485, "LaneNo Associate MulitRs485 error") \
    X(1478, FLK_ERR_ITC_LIGHT_DETECT_REGION, "Light Detection Region error") \
    X(1479, FLK_ERR_ITC_NOISE_REDUCTION_NOT_SUPPORT, "UnSupport Capture Frame 2D Noise Reduction") \
    X(1480, FLK_ERR_ITC_SCENE_MODE_NOT_SUPPORT, "UnSupport scene Mode") \
    X(1481, FLK_ERR_ITC_WHITE_BALANCE_NOT_SUPPORT, "UnSupport White Balance Mode") \
    X(1482, FLK_ERR_ITC_IO_EFFECTIVENESS, "IO Effectiveness invalid") \
    X(1483, FLK_ERR_ITC_DETECTOR_LIGHTS_OVERRUN, "Access Detector Lights Red / Yellow Overrun") \
    X(1484, FLK_ERR_ITC_DETECTOR_LIGHTS_CONFLICT, "Access Detector Lights Red / Yellow Conflict") \
    X(1485, FLK_ERR_ITC_TRIGGER_LINE, "Trigger straight line error") \
    X(1486, FLK_ERR_ITC_SUBJECT_STOP_LINE, "Subject line area stop line error") \
    X(1487, FLK_ERR_ITC_RED_LIGHT_LINES, "Red light trigger lines error") \
    X(1488, FLK_ERR_ITC_IO_OUT_PORT, "IO out port error") \
    X(1489, FLK_ERR_ITC_IO_OUT_AHEAD_TIME, "IO out ahead time error") \
    X(1490, FLK_ERR_ITC_IO_OUT_WORK_TIME, "IO out inwork time error") \
    X(1491, FLK_ERR_ITC_IO_OUT_FREQUENCY, "IO out frequency multiplication error") \
    X(1492, FLK_ERR_ITC_IO_OUT_DUTY_RATE, "IO out duty rate error") \
    X(1493, FLK_ERR_ITC_IO_OUT_WORK_MODE, "IO out work mode error") \
    X(1494, FLK_ERR_ITC_PLATE_COMPENSATE, "Plate enable in plate compensate mode on") \
    X(1495, FLK_ERR_ITC_RECOGNIZE_TYPE, "Recognize Type error") \
    X(1496, FLK_ERR_ITC_PLATE_AREA, "Plate Recognize Area Param error") \
    X(1497, FLK_ERR_ITC_PORT_CONFLICT, "Port Conflict") \
    X(1498, FLK_ERR_ITC_LOOPBACK_ADDRESS, "IP cannot be the loopback address") \
    X(1499, FLK_ERR_ITC_DRIVELINE_SENSITIVITY, "Driveline sensitivity error") \
    X(1500, FLK_ERR_PLAN_TIME, "Time is not available") \
    X(1501, FLK_ERR_PLAN_NOT_EXIST, "The plan not exists") \
    X(1502, FLK_ERR_PLAN_CHANNEL_NOT_EXIST, "The channel not exists") \
    X(1503, FLK_ERR_PLAN_OVER_MAX, "The number of plan has exceeded the max limit") \
    X(1504, FLK_ERR_PLAN_OVER_MAX_TASK, "The number of task has exceeded the max limit") \
    X(1600, FLK_ERR_CAPTURE_FLASH_TIMES, "Capture times exceed 2 in flash mode") \
    X(1601, FLK_ERR_CAPTURE_RADAR_CONFLICT, "Radar type conflict")

/* Turns one row of the list into one enumerator and drops the message text: X(17,
   FLK_ERR_PARAMETER, "...") becomes FLK_ERR_PARAMETER = 17 followed by a comma. The comma belongs
   to the macro because the rows are joined by nothing but line continuations; without it two
   neighbouring rows would not parse. It also separates the last row, 1601, from the enumerator
   written by hand after the list. Commas inside a message do no harm, since a string literal is a
   single macro argument. The macro is needed for this enum alone and is undefined right after it. */
#define FLK_ERROR_ENUM_ENTRY_(number, name, text) name = number,
/* The names and numbers come from the same rows as the messages, so a code with a text is added or
   changed in the list alone and the two cannot drift apart. FLK_ERR_REDIRECT stands outside the
   list because it has no text; its 955 falls in the gap between 953 and 956, and a new row must
   not take that number. The compiler would accept two enumerators with one value, so such a clash
   would pass unnoticed here. A name used twice is rejected. In C these names share the scope of
   the including file, hence the common prefix. */
enum FlkError {
    /* The macro's name is passed without parentheses, so it is not expanded here but at each
       X(...) inside the list. Since every row carries its own number, values do not depend on
       position: after 106 the next row is 150, where an enumerator without a value would have
       become 107. Removing or inserting a row therefore leaves all other codes as they are, which
       callers compiled against the earlier numbers rely on. Rows with equal texts, such as 405 and
       408, still need different names. */
    FLK_ERROR_LIST(FLK_ERROR_ENUM_ENTRY_)
    /* No message of its own: a live view was redirected; the reply buffer holds
     * the address to connect to instead. */
    FLK_ERR_REDIRECT = 955
};
#undef FLK_ERROR_ENUM_ENTRY_

#endif
