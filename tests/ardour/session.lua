-- Drives headless Ardour for the DAW tests: ardour7-lua session.lua <mode> <args...>
--
--   record <dir> <uri-or-name> <VST3|LV2> <parameter name> <fraction>
--     records a second of noise on a stereo track and saves the snapshots "dry" (no plug-in),
--     "default" (the plug-in inserted), "wet" (one parameter set to lower + fraction * range)
--     and "bypassed" (wet, with the insert switched off in Ardour)
--   reload <dir>
--     loads "wet" and saves it again as "resaved"
--
-- Lines starting with "vornel:" are read by the test.

local mode, dir = arg[1], arg[2]

local function report (...)
    local parts = { "vornel:" }
    for _, v in ipairs ({ ... }) do parts[#parts + 1] = tostring (v) end
    print (table.concat (parts, "\t"))
end

local function fail (message)
    report ("error", message)
    os.exit (1)
end

local function save (snapshot)
    if Session:save_state (snapshot, false, false, false, false, false) ~= 0 then
        fail ("cannot save " .. snapshot)
    end
end

local function start_engine (device)
    local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
    if backend:isnil () then fail ("no dummy backend") end
    if device then backend:set_device_name (device) end
    backend:set_sample_rate (48000)
    backend:set_buffer_size (256)
    if AudioEngine:start (false) ~= 0 then fail ("the engine does not start") end
end

-- The first insert on the track that is a plug-in (Ardour adds its own processors too).
local function plugin_insert (track)
    local i = 0
    while true do
        local proc = track:nth_plugin (i)
        if proc:isnil () then return nil end
        if not proc:to_insert ():isnil () then return proc end
        i = i + 1
    end
end

-- Each of the plug-in's controls: name, value, and how Ardour offers it (stepped or not).
-- A control by the parameter's name: Ardour names an LV2 property by its URI, and labels it
-- with the name.
local function control_name (control)
    local label = control:desc ().label
    return label ~= "" and label or control:name ()
end

local function report_controls (proc)
    local automatable = proc:to_automatable ()
    for param in automatable:all_automatable_params ():iter () do
        local control = automatable:automation_control (param, false)
        if not control:isnil () then
            local d = control:desc ()
            report ("control", control_name (control), control:get_value (), d.lower, d.upper,
                    d.toggled and 1 or 0, d.enumeration and 1 or 0, d.integer_step and 1 or 0, d.rangesteps)
        end
    end
end

local function find_control (proc, name)
    local automatable = proc:to_automatable ()
    for param in automatable:all_automatable_params ():iter () do
        local control = automatable:automation_control (param, false)
        if not control:isnil () and control_name (control) == name then return control end
    end
    return nil
end

if mode == "record" then
    local id, format, parameter, fraction = arg[3], arg[4], arg[5], tonumber (arg[6])
    start_engine ("Pink Noise")
    if not create_session (dir, "test", 48000) then fail ("cannot create a session in " .. dir) end

    local track = Session:new_audio_track (2, 2, nil, 1, "In", ARDOUR.PresentationInfo.max_order,
                                           ARDOUR.TrackMode.Normal, true):front ()
    track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
    Session:maybe_enable_record ()
    Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
    ARDOUR.LuaAPI.usleep (1000000)
    Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
    ARDOUR.LuaAPI.usleep (300000)
    Session:disable_record (false, false)
    track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
    if track:playlist ():region_list ():size () ~= 1 then fail ("nothing recorded") end
    save ("dry")

    local type = format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
    local proc = ARDOUR.LuaAPI.new_plugin (Session, id, type, "")
    if proc:isnil () then fail ("Ardour does not know " .. format .. " " .. id) end
    if track:add_processor_by_index (proc, 0, nil, true) ~= 0 then fail ("cannot insert " .. id) end
    save ("default")

    local control = find_control (proc, parameter)
    if control == nil then fail ("no control named " .. parameter) end
    local d = control:desc ()
    control:set_value (d.lower + fraction * (d.upper - d.lower), PBD.GroupControlDisposition.NoGroup)
    -- An LV2 plug-in takes the value with its next processing cycles; its state is saved after.
    ARDOUR.LuaAPI.usleep (200000)
    report_controls (proc)
    save ("wet")

    proc:to_insert ():enable (false)
    ARDOUR.LuaAPI.usleep (200000)
    save ("bypassed")
    close_session ()
elseif mode == "reload" then
    start_engine (nil)
    if not load_session (dir, "wet") then fail ("cannot load the session in " .. dir) end
    local track = Session:route_by_name ("In")
    local proc = plugin_insert (track:to_track ())
    if proc == nil then fail ("the reloaded session has no plug-in") end
    report_controls (proc)
    save ("resaved")
    close_session ()
else
    fail ("unknown mode " .. tostring (mode))
end
report ("done")
